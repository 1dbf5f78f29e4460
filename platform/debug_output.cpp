/*
 * Writes narrow, wide and printf-style trace text to standard error as given, adding no line end;
 * each entry point asks debugEnabled() first.
 */
#include "platform/debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {
bool debugEnabled()
{
    // Read once, at the first call, so later changes to the environment have no effect. A variable
    // set to an empty value also enables output.
    static const bool enabled = std::getenv("ORVEX_DEBUG") != nullptr;
    return enabled;
}
} // namespace

void OutputDebugStringA(const char* text)
{
    if (debugEnabled() && text != nullptr)
        std::fputs(text, stderr);
}

void OutputDebugStringW(const wchar_t* text)
{
    if (!debugEnabled() || text == nullptr)
        return;
    // Standard error is a byte stream; write each wide character as UTF-8.
    std::mbstate_t state{};
    char buf[8];
    for (const wchar_t* p = text; *p != 0; ++p) {
        size_t n = std::wcrtomb(buf, *p, &state);
        if (n == static_cast<size_t>(-1)) {
            std::fputc('?', stderr);
            // A failed conversion leaves the state unspecified, so it starts afresh for the next
            // character.
            state = std::mbstate_t{};
        } else {
            std::fwrite(buf, 1, n, stderr);
        }
    }
}

void DebugTrace(const char* format, ...)
{
    if (!debugEnabled())
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
