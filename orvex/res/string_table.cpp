/*
 * Turns the embedded text into a map from number to wide text and answers the lookups by number
 * from that map. The map is built on the first call of table(), which the static initializer
 * `registered` makes if no lookup came earlier, and it stays unchanged afterwards. The two
 * AfxFormatString functions load a text through LoadString and hand it to formatPlaceholders, so
 * an unknown number gives them an empty result.
 */
#include "orvex/res/string_table.h"

#include "platform/codepage.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

extern const unsigned char orvexStringsData[];
extern const std::size_t orvexStringsSize;

namespace {

// Undoes the escapes of the table's text: \n, \t, \\.
std::string unescape(std::string_view text)
{
    // A backslash before any other character, or at the end of the text, stays as it is. Each pair
    // is consumed whole, so an escaped backslash followed by n gives a backslash and an n, not a
    // line break.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[i + 1];
            if (c == 'n' || c == 't' || c == '\\') {
                out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : '\\');
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

const std::unordered_map<UINT, std::wstring>& table()
{
    static const std::unordered_map<UINT, std::wstring> strings = [] {
        std::unordered_map<UINT, std::wstring> map;
        std::string_view all(reinterpret_cast<const char*>(orvexStringsData), orvexStringsSize);
        while (!all.empty()) {
            size_t end = all.find('\n');
            std::string_view line = all.substr(0, end);
            // The last line may lack a line break: substr then takes the rest, and emptying `all`
            // ends the loop.
            all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            size_t tab = line.find('\t');
            if (tab == std::string_view::npos || tab == 0)
                continue;
            UINT id = 0;
            bool digits = true;
            for (char c : line.substr(0, tab)) {
                if (c < '0' || c > '9') {
                    digits = false;
                    break;
                }
                id = id * 10 + static_cast<UINT>(c - '0');
            }
            // emplace keeps the first text when a number occurs twice. Lines whose number part
            // holds anything but digits are dropped.
            if (digits)
                map.emplace(id, platform::fromUtf8(unescape(line.substr(tab + 1))));
        }
        return map;
    }();
    return strings;
}

// The table also goes into the platform's string resources when the core
// library is loaded, so that CString::LoadString, CString::Format(id) and
// message boxes by number find the program's texts.
[[maybe_unused]] const bool registered = [] {
    for (const auto& [id, text] : table())
        platform::setStringResource(id, text);
    return true;
}();

} // namespace

CString LoadString(UINT id)
{
    CString text;
    LoadString(id, text);
    return text;
}

BOOL LoadString(UINT id, CString& text)
{
    auto it = table().find(id);
    if (it == table().end()) {
        text.Empty();
        return FALSE;
    }
    text = it->second.c_str();
    return TRUE;
}

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int bufferChars)
{
    if (buffer == nullptr || bufferChars <= 0)
        return 0;
    auto it = table().find(id);
    if (it == table().end()) {
        buffer[0] = 0;
        return 0;
    }
    // One place is kept for the NUL: with bufferChars 5, a text of 10 characters is cut to 4 and
    // buffer[4] ends it. The early return for bufferChars below 1 keeps this subtraction from
    // wrapping to a huge size.
    size_t n = it->second.size() < static_cast<size_t>(bufferChars - 1) ? it->second.size()
                                                                        : static_cast<size_t>(bufferChars - 1);
    if (n > 0)
        std::memcpy(buffer, it->second.data(), n * sizeof(wchar_t));
    buffer[n] = 0;
    return static_cast<int>(n);
}

// Works in one pass, so a "%2" inside an inserted argument is not replaced. A placeholder numbered
// above count stays in the text, while a null argument removes its placeholder. Only one digit is
// read: "%12" is argument 1 followed by "2".
CString formatPlaceholders(LPCTSTR text, const LPCTSTR* args, int count)
{
    std::wstring out;
    for (const wchar_t* p = text == nullptr ? L"" : text; *p != 0; ++p) {
        if (p[0] == L'%' && p[1] >= L'1' && p[1] <= L'9') {
            int index = p[1] - L'1';
            if (index < count) {
                if (args[index] != nullptr)
                    out += args[index];
                ++p;
                continue;
            }
        }
        out.push_back(*p);
    }
    return CString(out.c_str());
}

void AfxFormatString1(CString& result, UINT id, LPCTSTR arg1)
{
    result = formatPlaceholders(LoadString(id), &arg1, 1);
}

void AfxFormatString2(CString& result, UINT id, LPCTSTR arg1, LPCTSTR arg2)
{
    const LPCTSTR args[] = {arg1, arg2};
    result = formatPlaceholders(LoadString(id), args, 2);
}
