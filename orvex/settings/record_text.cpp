/*
 * Reads and writes pieces of records as property text or as ini values. The text side works on one
 * shared feeder: each step goes on from where the last one stopped, so calls must follow the order
 * of the text, and the first result other than PARSE_OK ends the reading and is handed up. Values
 * go straight into the caller's variables, so those set before an error stay changed. The ini side
 * stands apart: a whole section can be held in memory and written back, and single numbers are
 * read as text and then converted.
 */
#include "orvex/settings/record_text.h"

#include "orvex/settings/ini_values.h"
#include "platform/profile_ini.h"
#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_strings.h"

#include <cmath>
#include <cstring>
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
        const int index = itParseName(className, err, kind, tok, names);
        if (index < 0) {
            // The loop test comes next without a fetch, so the skip has to leave the following
            // token's kind in kind; otherwise the same name would be looked up again.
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
            // Goes through an int and is stored only on success, so a failed parse leaves the slot
            // alone. A parsed -1 becomes 4294967295.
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

// A character the code page cannot hold is written \u{X} and read back
// (text_strings.h).
void CKRecordTextReader::writeWholeString(IKTextFeeder* f, const CString& text)
{
    bool whole = true;
    // npos sets no length limit, so the whole flag is not looked at afterwards.
    const std::string out = "\"" + quoteWideText(text, std::string::npos, whole) + "\"";
    f->write(out.data(), static_cast<int>(out.size()));
}

int CKRecordTextReader::readWholeString(const char* className, IKTextFeeder* f, char* tok, char* err, CString& out)
{
    int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    itSkipWhenSpace(f);
    if (f->getChar() != '"') {
        itReportError(err, className, "Wrong value", "");
        return PARSE_SYNTAX_ERROR;
    }
    // The bytes up to the closing quote as written (a backslash takes the
    // next byte with it unexamined), then unescaped.
    std::string inside;
    // A quote behind a backslash does not end the value. The backslash stays in the collected
    // bytes because unquoteWideText needs it to tell an escape from plain text.
    for (;;) {
        const char c = f->getChar();
        if (c == 0) {
            itReportError(err, className, "Wrong value", inside.substr(0, 64).c_str());
            return PARSE_SYNTAX_ERROR;
        }
        if (c == '"')
            break;
        inside.push_back(c);
        if (c == '\\') {
            const char next = f->getChar();
            if (next == 0) {
                itReportError(err, className, "Wrong value", inside.substr(0, 64).c_str());
                return PARSE_SYNTAX_ERROR;
            }
            inside.push_back(next);
        }
    }
    out = unquoteWideText(inside);
    return PARSE_OK;
}

int CKRecordTextReader::readMember(const char* className, const char* word, IKTextable* member, IKTextFeeder* f,
                                   char* tok, char* err, IKClassFactory* factory)
{
    const int rc = itCheckEqual(className, f, tok, err);
    if (rc != PARSE_OK)
        return rc;
    if (itGetToken(f, tok) != TK_WORD || std::strcmp(tok, word) != 0) {
        itReportError(err, className, "Wrong value", tok);
        return PARSE_SYNTAX_ERROR;
    }
    // Without a member the feeder stays just behind the class word, and the caller has to take the
    // rest of the value itself.
    if (member == nullptr)
        return PARSE_OK;
    const int read = member->fromText(f, err, factory);
    // Negative codes pass unchanged; zero or a positive code other than PARSE_OK becomes
    // PARSE_SYNTAX_ERROR.
    return read == PARSE_OK ? read : (read < 0 ? read : PARSE_SYNTAX_ERROR);
}

void CKIniKeptSection::read(const wchar_t* file, const wchar_t* section)
{
    m_entries.clear();
    // The key list, grown until it fits (a cut list answers size - 2).
    std::vector<wchar_t> names;
    for (size_t size = 1024;; size *= 2) {
        names.assign(size, L'\0');
        const DWORD got = GetPrivateProfileStringW(section, nullptr, L"", names.data(), static_cast<DWORD>(size), file);
        // A list cut at size 1024 answers 1022, and 1022 + 2 is not below 1024, so the next round
        // tries 2048. Growth ends at 16777216 characters.
        if (static_cast<size_t>(got) + 2 < size || size >= (size_t{1} << 24))
            break;
    }
    // Each key ends with a null and an empty key ends the list. The buffer starts zeroed, so a
    // section without keys gives no entries.
    for (const wchar_t* key = names.data(); *key != L'\0'; key += wcslen(key) + 1)
        m_entries.emplace_back(CString(key), readIniTextWhole(file, section, key, L""));
}

void CKIniKeptSection::write(const wchar_t* file, const wchar_t* section) const
{
    // Nothing is removed from the section first, and with no kept entries the file is not touched.
    for (const auto& [key, value] : m_entries)
        writeIniText(file, section, key.GetString(), value.GetString());
}

namespace {
constexpr int INI_VALUE_CHARS = 128;
}

int readIniRuleInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def)
{
    return iniRuleInt(readIniText(file, section, key, def, INI_VALUE_CHARS).GetString());
}

double readIniRuleDouble(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def)
{
    return iniRuleDecimal(readIniText(file, section, key, def, INI_VALUE_CHARS).GetString());
}

int speedToIniMinutes(double mmPerSecond)
{
    // Adding 0.5 before the cut rounds speeds of zero or more to the nearest whole number: 12.345
    // mm/s is 740.7 mm/min, plus 0.5 is 741.2, stored as 741.
    return iniTruncate(mmPerSecond * 60.0 + 0.5);
}
