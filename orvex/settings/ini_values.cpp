#include "orvex/settings/ini_values.h"

#include "orvex/settings/record_check.h"
#include "orvex/settings/settings_write.h"

#include <climits>
#include <cmath>
#include <cwchar>
#include <vector>

bool isIntegerText(const wchar_t* text)
{
    return text == nullptr || std::wcschr(text, L'.') == nullptr;
}

int iniPlainInt(const wchar_t* text)
{
    return _wtoi(text);
}

double iniPlainDecimal(const wchar_t* text)
{
    const double v = _wtof(text);
    return std::isfinite(v) ? v : 0.0;
}

int iniTruncate(double value)
{
    // NaN fails both comparisons below, so it needs its own test. The limits come before the cast
    // because casting a double outside the int range is undefined.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT_MAX;
    if (value <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(value);
}

// "12.9" gives 12 and "-3.7" gives -3. The point also decides how an exponent is read: "1e3" gives
// 1, but "1.0e3" gives 1000.
int iniRuleInt(const wchar_t* text)
{
    return isIntegerText(text) ? iniPlainInt(text) : iniTruncate(iniPlainDecimal(text));
}

double iniRuleDecimal(const wchar_t* text)
{
    return isIntegerText(text) ? static_cast<double>(iniPlainInt(text)) : iniPlainDecimal(text);
}

CString readIniText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def,
                    int bufferChars)
{
    // At least one character is allocated, so that back() below has an element to end the text
    // with.
    std::vector<wchar_t> buffer(static_cast<size_t>(bufferChars > 0 ? bufferChars : 1), L'\0');
    GetPrivateProfileStringW(section, key, def, buffer.data(), static_cast<DWORD>(buffer.size()), file);
    buffer.back() = L'\0';
    return CString(buffer.data());
}

CString readIniTextWhole(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* def)
{
    // The profile function cuts a value that does not fit and answers
    // size - 1; grow the buffer until the answer is shorter.
    for (size_t size = 260;; size *= 2) {
        std::vector<wchar_t> buffer(size, L'\0');
        const DWORD got = GetPrivateProfileStringW(section, key, def, buffer.data(), static_cast<DWORD>(size), file);
        // An answer of 259 from 260 characters may be a cut value or an exact fit, so it is read
        // again with 520. From 2^24 characters on, whatever fits is returned, which bounds the
        // loop.
        if (static_cast<size_t>(got) + 1 < size || size >= (size_t{1} << 24)) {
            buffer.back() = L'\0';
            return CString(buffer.data());
        }
    }
}

void writeIniText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    if (!WritePrivateProfileStringW(section, key, value, file))
        noteSettingsWriteFailure(CString(file != nullptr ? file : L""));
}

CString iniNumberText(int value)
{
    CString s;
    s.Format(L"%d", value);
    return s;
}

CString iniNumberText(UINT value)
{
    CString s;
    s.Format(L"%u", value);
    return s;
}

CString iniNumberText(double value)
{
    return CString::FromUtf8(platform::shortestDouble(value));
}

namespace iniDetail {

// The conversions differ on texts like these: "12.7" gives 12 except with NoPoint, which gives 0;
// "1e3" gives 1 except with Decimal, which gives 1000.
int toInt(const wchar_t* text, IniConv conv)
{
    switch (conv) {
    case IniConv::Rule:
        return iniRuleInt(text);
    case IniConv::Integer:
        return iniPlainInt(text);
    case IniConv::Decimal:
        return iniTruncate(iniPlainDecimal(text));
    case IniConv::NoPoint:
        return isIntegerText(text) ? iniPlainInt(text) : 0;
    }
    return 0;
}

double toDouble(const wchar_t* text, IniConv conv)
{
    switch (conv) {
    case IniConv::Rule:
        return iniRuleDecimal(text);
    case IniConv::Integer:
        return static_cast<double>(iniPlainInt(text));
    case IniConv::Decimal:
        return iniPlainDecimal(text);
    case IniConv::NoPoint:
        return isIntegerText(text) ? static_cast<double>(iniPlainInt(text)) : 0.0;
    }
    return 0.0;
}

bool keepsThousandths(const CString& text, double value)
{
    // Both sides are compared as whole thousandths. For 1.234 written as "1.23" that is 1230
    // against 1234, so false; 1.2 written as "1.20" gives 1200 twice, so true.
    return std::llround(iniPlainDecimal(text.GetString()) * 1000.0) == std::llround(value * 1000.0);
}

} // namespace iniDetail

bool CKIniVersion::load(const wchar_t* file, const wchar_t* section, int bufferChars)
{
    // A section without the key counts as version 1 and is read. A key that is there but holds no
    // number reads as 0, which counts as another version.
    value = iniRuleInt(readIniText(file, section, L"Version", L"1", bufferChars).GetString());
    unread = value != 1;
    if (unread)
        noteSectionOfAnotherVersion(section, value);
    return !unread;
}

void CKIniVersion::save(const wchar_t* file, const wchar_t* section) const
{
    writeIniText(file, section, L"Version", iniNumberText(value).GetString());
}
