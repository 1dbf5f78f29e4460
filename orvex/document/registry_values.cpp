/*
 * Moves single values between memory and a registry key, with strings handled as explicit 16-bit
 * units so that the stored bytes do not depend on the width of wchar_t. The readers fill local
 * buffers first and set the output only on success.
 */
#include "orvex/document/registry_values.h"

#include <string>
#include <vector>

namespace registry_values {

void setDword(HKEY key, const wchar_t* name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void setString(HKEY key, const wchar_t* name, const CString& text, bool terminator)
{
    std::u16string units;
    for (int i = 0; i < text.GetLength(); ++i)
        units.push_back(static_cast<char16_t>(text[i]));
    if (terminator)
        units.push_back(0);
    // The size is in bytes: "abc" takes 8 with the terminator and 6 without.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(units.data()),
                   static_cast<DWORD>(units.size() * sizeof(char16_t)));
}

bool getDword(HKEY key, const wchar_t* name, DWORD& out)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A shorter value would also be read successfully, so the length is compared too.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        size != sizeof value)
        return false;
    out = value;
    return true;
}

bool getString(HKEY key, const wchar_t* name, CString& out, DWORD bufferBytes)
{
    std::vector<BYTE> buffer(bufferBytes, 0);
    DWORD type = 0;
    DWORD size = bufferBytes;
    if (RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
        return false;
    std::wstring text;
    // The loop goes by the size returned, so a string stored without a null still ends in the
    // right place. Bytes are paired low first (0x41, 0x00 is 'A'), and an odd last byte is
    // ignored.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<wchar_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    out = CString(text.c_str());
    return true;
}

} // namespace registry_values
