// Settings writes as the program makes them: one key into a 100-key ini
// file (the whole file is replaced each time), and one registry value set.
// Each should stay well under 100 ms.
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/path_map.h"
#include "platform/profile_ini.h"
#include "platform/registry.h"

namespace {

void BM_IniOneKeyWriteInto100KeyFile(benchmark::State& state)
{
    const std::wstring file = platform::fromUtf8(benchHome()) + L"bench.ini";
    for (int i = 0; i < 100; ++i)
        WritePrivateProfileStringW(L"Section", (L"Key" + std::to_wstring(i)).c_str(), L"1.000", file.c_str());
    int n = 0;
    for (auto _ : state) {
        std::wstring value = std::to_wstring(n++) + L".000";
        if (!WritePrivateProfileStringW(L"Section", L"Key50", value.c_str(), file.c_str()))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_IniOneKeyWriteInto100KeyFile)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_RegistrySet(benchmark::State& state)
{
    benchHome();
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelm\\Orvex", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    for (int i = 0; i < 30; ++i) {
        DWORD v = static_cast<DWORD>(i);
        RegSetValueExW(key, (L"Value" + std::to_wstring(i)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    }
    DWORD n = 0;
    for (auto _ : state) {
        ++n;
        if (RegSetValueExW(key, L"Value15", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4) != 0)
            state.SkipWithError("set failed");
    }
    RegCloseKey(key);
}
BENCHMARK(BM_RegistrySet)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
