// libFuzzer target: arbitrary bytes as the registry store's file. The store
// reads it at the next call (a damaged file is set aside and the store
// starts empty); every key and value it holds is then listed, read and
// exported, one value is set (which writes the file again) and the file
// read back. Any crash, overrun or endless loop is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry.h"

namespace {

void walk(HKEY key, int depth)
{
    for (DWORD i = 0; depth < 16; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        DWORD type = 0;
        BYTE bytes[512];
        DWORD size = sizeof bytes;
        if (RegEnumValueW(key, i, name, &chars, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
            break;
        DWORD again = sizeof bytes;
        RegQueryValueExW(key, name, nullptr, &type, bytes, &again);
    }
    for (DWORD i = 0; depth < 16; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            walk(child, depth + 1);
            RegCloseKey(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Written beside and renamed over: the store sees a new file.
    const std::string path = platform::registryFilePath();
    const std::string fresh = path + ".fuzz";
    if (std::FILE* f = std::fopen(fresh.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::rename(fresh.c_str(), path.c_str());
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        walk(root, 0);
        (void)platform::registryExport(root, nullptr);
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const DWORD one = 1;
        RegSetValueExW(key, L"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    walk(HKEY_CURRENT_USER, 0);
    return 0;
}
