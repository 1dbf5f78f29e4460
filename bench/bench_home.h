// The program folder of a benchmark: a fresh temporary folder made its
// $ORVEX_HOME on first use and removed at exit, so a benchmark never touches
// the user's files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_map.h"

inline std::string benchHome()
{
    static const std::string home = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        if (made == nullptr)
            std::abort();
        setenv("ORVEX_HOME", made, 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::getenv("ORVEX_HOME"), ec);
        });
        return platform::programFolder();
    }();
    return home;
}
