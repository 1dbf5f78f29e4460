// The program folder of a benchmark: a fresh temporary folder made its
// $ORVEX_HOME on first use and removed at exit, so a benchmark never touches
// the user's files. With $ORVEX_BENCH_KEEP naming a folder, the files left
// in it (the jobs a benchmark writes) are copied there first, for
// scripts/compare-clean-up to compare the jobs of two builds. With
// $ORVEX_BENCH_CLOCK (microseconds since 1970-01-01 UTC) the wall clock
// stands still at that time, so a job that carries its time stamp comes out
// the same from run to run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/local_time.h"
#include "platform/path_map.h"

inline std::string benchHome()
{
    static const std::string home = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvex-bench-XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        if (made == nullptr)
            std::abort();
        setenv("ORVEX_HOME", made, 1);
        if (const char* clock = std::getenv("ORVEX_BENCH_CLOCK")) {
            const int64_t at = std::atoll(clock);
            platform::setClockHook([at] { return at; });
        }
        std::atexit([] {
            std::error_code ec;
            if (const char* keep = std::getenv("ORVEX_BENCH_KEEP"))
                std::filesystem::copy(std::getenv("ORVEX_HOME"), keep,
                                      std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::overwrite_existing,
                                      ec);
            std::filesystem::remove_all(std::getenv("ORVEX_HOME"), ec);
        });
        return platform::programFolder();
    }();
    return home;
}
