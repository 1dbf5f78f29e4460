// What the layer dialogs' tests of damaged preset files share: a file's
// bytes, and the damage told while a test runs.
#pragma once

#include "orvex/settings/record_check.h"
#include "platform/path_map.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string fileBytes(const CString& file)
{
    std::ifstream in(platform::mapPath(file.GetString()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's bytes cut inside its last line (its line end and a few
// characters before it gone); answers what it holds now.
inline std::string cutInsideLastLine(const CString& file)
{
    std::string bytes = fileBytes(file);
    bytes.resize(bytes.size() > 4 ? bytes.size() - 4 : 0);
    std::ofstream(platform::mapPath(file.GetString()), std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

// Collects the damage told while it lives (in place of the message box).
struct ToldDamage {
    ToldDamage() : previous(setDamageReporter([this](const CString& text) { texts.push_back(text); })) {}
    ~ToldDamage() { setDamageReporter(previous); }
    ToldDamage(const ToldDamage&) = delete;
    ToldDamage& operator=(const ToldDamage&) = delete;
    std::vector<CString> texts;
    CKDamageReporter previous;
};
