/*
 * Reads records of named values from the document text and keeps or converts values of INI
 * sections. The record reader turns each name into an index and stores the value through the typed
 * pointer at that index. The INI side holds a section's entries in memory so that they can be
 * written back, and turns single values into numbers by shared rules.
 */
#include "orvex/document/record_text.h"

#include "orvex/app/ini_values.h"
#include "platform/profile_ini.h"
#include "shapecore/model/text_feeder.h"

#include <cmath>
#include <limits>

int CKRecordTextReader::read(const char* className, const char* names, const Slot* slots, IKTextFeeder* f,
                             char* err)
{
    char tok[TOKEN_SIZE] = "";
    int rc = itCheckLP(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    int kind = itGetToken(f, tok);
    while (kind != TK_RP) {
        // The index counts within names, so slots must list its targets in the same order. A
        // repeated name overwrites the earlier value, and an absent one leaves its target as the
        // caller set it.
        const int index = itParseName(className, err, kind, tok, names);
        if (index < 0) {
            // No token is read before the loop goes on, so the skip itself has to leave the next
            // one in kind and tok.
            rc = itSkipUnknownProp(index, className, f, tok, err, kind);
            if (rc != PARSE_OK)
                return rc;
            continue;
        }
        const Slot& slot = slots[index];
        if (auto* text = std::get_if<CString*>(&slot)) {
            rc = itParseEquValString(className, f, tok, err, **text);
        } else if (auto* i = std::get_if<int*>(&slot)) {
            rc = itParseEquValInt(className, f, tok, err, **i);
        } else if (auto* u = std::get_if<UINT*>(&slot)) {
            // Read as a signed int and then cast, so -1 is stored as the largest UINT. The target
            // changes only after a successful parse.
            int value = 0;
            rc = itParseEquValInt(className, f, tok, err, value);
            if (rc == PARSE_OK)
                **u = static_cast<UINT>(value);
        } else {
            double value = 0.0;
            rc = itParseEquValDouble(className, f, tok, err, value);
            if (rc == PARSE_OK) {
                if (auto* fl = std::get_if<float*>(&slot))
                    **fl = static_cast<float>(value);
                else
                    *std::get<double*>(slot) = value;
            }
        }
        if (rc != PARSE_OK)
            return rc;
        kind = itGetTokenSkipComma(f, tok);
    }
    return PARSE_OK;
}

void CKRecordTextReader::writeName(IKTextFeeder* f, const CString& name)
{
    itWriteString(f, name);
}

void CKIniKeptSection::read(const wchar_t* file, const wchar_t* section)
{
    m_entries.clear();
    // The key list, grown until it fits (a cut list answers size - 2).
    std::vector<wchar_t> names;
    // With a size of 1024, an answer of 1022 doubles the buffer and 1021 ends the loop. Growth
    // stops at 2^24 characters, and the names read by then are used.
    for (size_t size = 1024;; size *= 2) {
        names.assign(size, L'\0');
        const DWORD got = GetPrivateProfileStringW(section, nullptr, L"", names.data(), static_cast<DWORD>(size), file);
        if (static_cast<size_t>(got) + 2 < size || size >= (size_t{1} << 24))
            break;
    }
    // Each name ends with its own null and an empty name ends the list, so an empty section gives
    // no entries.
    for (const wchar_t* key = names.data(); *key != L'\0'; key += wcslen(key) + 1)
        m_entries.emplace_back(CString(key), readIniTextWhole(file, section, key, L""));
}

void CKIniKeptSection::write(const wchar_t* file, const wchar_t* section) const
{
    for (const auto& [key, value] : m_entries)
        writeIniText(file, section, key.GetString(), value.GetString());
}

namespace {
constexpr int INI_VALUE_CHARS = 128;
}

int readIniRuleInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def)
{
    // The default is text and passes through the same conversion as a stored value.
    return iniRuleInt(readIniText(file, section, key, def, INI_VALUE_CHARS).GetString());
}

double readIniRuleDouble(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def)
{
    return iniRuleDecimal(readIniText(file, section, key, def, INI_VALUE_CHARS).GetString());
}

int speedToIniMinutes(double mmPerSecond)
{
    // Adding 0.5 before the cut rounds to the nearest whole number: 12.51 gives 750.6, then 751.1
    // and so 751.
    return iniTruncate(mmPerSecond * 60.0 + 0.5);
}
