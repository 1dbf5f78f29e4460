/*
 * Turns wide text into the escaped inside of a string value and back. quoteWideText converts the
 * whole text to the narrow code page and, when nothing is lost, copies those bytes with escapes;
 * otherwise it converts one wide character at a time and spells out the ones that are missing.
 * unquoteWideText gathers narrow bytes and decodes them in runs between escapes. Both directions
 * use the same lead-byte test to keep the two bytes of a double-byte character together.
 */
#include "shapecore/model/text_strings.h"

#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/cstring.h"

namespace {

inline bool isGbkLead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

} // namespace

std::string quoteWideText(const CString& text, size_t room, bool& whole)
{
    whole = true;
    const std::wstring_view wide(text.GetString(), static_cast<size_t>(text.GetLength()));
    // Most text is all in the code page: its bytes, escaped.
    bool lossy = false;
    const std::string narrow = platform::toNarrow(wide, lossy);
    std::string out;
    // Adds one unit as a whole or not at all. The cost includes the added backslashes: with room
    // 253 and 252 bytes used, a double quote costs 2 and is left out. A trail byte equal to a
    // backslash is doubled too, because the tokenizer examines single bytes.
    const auto append = [&](std::string_view unit) {
        size_t cost = unit.size();
        for (char c : unit)
            cost += (c == '\\' || c == '"') ? 1 : 0;
        if (out.size() + cost > room) {
            whole = false;
            return false;
        }
        for (char c : unit) {
            if (c == '\\' || c == '"')
                out.push_back('\\');
            out.push_back(c);
        }
        return true;
    };
    if (!lossy) {
        // A zero byte ends the text, as it ends the narrow writer's.
        const std::string_view bytes(narrow.c_str());
        for (size_t i = 0; i < bytes.size();) {
            // A lead byte that ends the text has no partner and counts as a unit of one byte.
            const size_t unit = isGbkLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
            if (!append(bytes.substr(i, unit)))
                break;
            i += unit;
        }
        return out;
    }
    for (wchar_t c : wide) {
        if (c == 0)
            break;
        bool missing = false;
        const std::string bytes = platform::toNarrow(std::wstring_view(&c, 1), missing);
        if (!missing) {
            if (!append(bytes))
                break;
            continue;
        }
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\u{%X}", static_cast<unsigned>(c));
        // Added without append, which would double the escape's own backslash.
        if (out.size() + std::strlen(escape) > room) {
            whole = false;
            break;
        }
        out += escape;
    }
    return out;
}

CString unquoteWideText(std::string_view inside)
{
    std::wstring wide;
    std::string narrow;
    bool afterLead = false;  // the next byte is a double-byte character's trail byte
    const auto push = [&](char c) {
        narrow.push_back(c);
        // A trail byte may itself lie in the lead range, so the flag is cleared after it: for the
        // bytes B0 A1 it is set, then cleared.
        afterLead = !afterLead && isGbkLead(static_cast<unsigned char>(c));
    };
    const auto hexValue = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < inside.size();) {
        const char c = inside[i];
        if (c != '\\' || i + 1 >= inside.size()) {
            push(c);
            ++i;
            continue;
        }
        const char next = inside[i + 1];
        if (next == '\\' || next == '"') {
            push(next);
            i += 2;
            continue;
        }
        if (next == 'u' && !afterLead && i + 2 < inside.size() && inside[i + 2] == '{') {
            size_t j = i + 3;
            unsigned long code = 0;
            int digits = 0;
            // Takes up to seven digits so that the test below can refuse the seventh. For 20AC the
            // code grows 2, 20, 20A, 20AC.
            while (j < inside.size() && digits <= 6 && hexValue(inside[j]) >= 0) {
                code = code * 16 + static_cast<unsigned long>(hexValue(inside[j]));
                ++digits;
                ++j;
            }
            if (digits >= 1 && digits <= 6 && j < inside.size() && inside[j] == '}' && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF) && code != 0) {
                // The bytes gathered so far stand before this character, so they are decoded first
                // to keep the order.
                if (!narrow.empty()) {
                    wide += CString::FromNarrow(narrow).GetString();
                    narrow.clear();
                }
                wide.push_back(static_cast<wchar_t>(code));
                afterLead = false;
                i = j + 1;
                continue;
            }
        }
        // Any other backslash stays as it is.
        push(c);
        ++i;
    }
    if (!narrow.empty())
        wide += CString::FromNarrow(narrow).GetString();
    return CString(wide.c_str(), static_cast<int>(wide.size()));
}
