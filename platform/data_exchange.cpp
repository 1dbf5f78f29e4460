// The conversions of dialog data exchange (see data_exchange.h).
#include "platform/data_exchange.h"

#include "platform/afx_format.h"
#include "platform/numbers.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cwctype>

namespace platform {

// The whole text has to match, so "12 3", "+" and an empty text all fail. The out parameter is
// written on the last step only, which lets callers keep their old value on failure.
bool parseExchangeInteger(const CString& text, long long& value)
{
    const wchar_t* p = text.GetString();
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+')
        negative = *p++ == L'-';
    if (!std::iswdigit(*p))
        return false;
    long long v = 0;
    for (; std::iswdigit(*p); ++p) {
        v = v * 10 + (*p - L'0');
        // Checking after each digit keeps the accumulation far from overflow: v is at most
        // 8,589,934,590 before the next multiplication by ten. The cap lies above the 32-bit
        // unsigned maximum, so 4294967296 still parses here and is refused by the narrower limits
        // in readExchangeValue.
        if (v > 0xFFFFFFFFLL * 2)
            return false;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p != 0)
        return false;
    value = negative ? -v : v;
    return true;
}

bool parseExchangeReal(const CString& text, double& value)
{
    const wchar_t* p = text.GetString();
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p == 0)
        return false;
    const wchar_t* end = nullptr;
    double v = parseDouble(p, &end);
    // An end that has not moved means no number was found at the start of the text.
    if (end == p)
        return false;
    while (*end == L' ' || *end == L'\t')
        ++end;
    if (*end != 0 || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

CString formatExchangeInteger(long long value)
{
    CString text;
    text.Format(L"%lld", value);
    return text;
}

CString formatExchangeReal(double value, bool single)
{
    CString text;
    text.Format(single ? L"%.6g" : L"%.15g", value);
    return text;
}

// Integer types drop the fraction, so a limit of 99.9 is shown as 99. The value must fit in a long
// long for the cast to be defined.
CString formatExchangeValue(ExchangeType type, double value)
{
    switch (type) {
    case ExchangeType::Int:
    case ExchangeType::UInt:
    case ExchangeType::LongLong:
        return formatExchangeInteger(static_cast<long long>(value));
    case ExchangeType::Float:
        return formatExchangeReal(value, true);
    case ExchangeType::Double:
        break;
    }
    return formatExchangeReal(value, false);
}

CString readExchangeValue(const CString& text, ExchangeType type, double& value)
{
    long long n = 0;
    double d = 0;
    switch (type) {
    case ExchangeType::Int:
        if (!parseExchangeInteger(text, n) || n < INT_MIN || n > INT_MAX)
            return AfxFrameworkString(AFX_IDP_PARSE_INT);
        value = static_cast<double>(n);
        return {};
    case ExchangeType::UInt:
        // A minus sign is legal for the parser, so "-1" arrives here as -1 and gets the unsigned
        // prompt, while "-0" is accepted as 0.
        if (!parseExchangeInteger(text, n) || n < 0 || n > static_cast<long long>(UINT_MAX))
            return AfxFrameworkString(AFX_IDP_PARSE_UINT);
        value = static_cast<double>(n);
        return {};
    case ExchangeType::LongLong:
        if (!parseExchangeInteger(text, n))
            return AfxFrameworkString(AFX_IDP_PARSE_INT);
        // The conversion to double is exact, because the parser's cap is far below 2^53.
        value = static_cast<double>(n);
        return {};
    case ExchangeType::Float:
        // The magnitude is tested before narrowing, since converting a double beyond the float
        // range is undefined.
        if (!parseExchangeReal(text, d) || std::fabs(d) > FLT_MAX)
            return AfxFrameworkString(AFX_IDP_PARSE_REAL);
        // The value keeps float precision: "0.1" is stored as about 0.100000001, not as the double
        // 0.1.
        value = static_cast<double>(static_cast<float>(d));
        return {};
    case ExchangeType::Double:
        if (!parseExchangeReal(text, d))
            return AfxFrameworkString(AFX_IDP_PARSE_REAL);
        value = d;
        return {};
    }
    return AfxFrameworkString(AFX_IDP_PARSE_REAL);
}

CString checkExchangeRange(ExchangeType type, double value, double minimum, double maximum)
{
    bool inside = false;
    UINT prompt = AFX_IDP_PARSE_REAL_RANGE;
    switch (type) {
    case ExchangeType::Int:
    case ExchangeType::UInt:
    case ExchangeType::LongLong:
        inside = value >= minimum && value <= maximum;
        prompt = AFX_IDP_PARSE_INT_RANGE;
        break;
    case ExchangeType::Float: {
        const float v = static_cast<float>(value);
        // The limits are narrowed too. With a maximum of 0.1, an entered 0.1 would otherwise
        // compare as 0.100000001 > 0.1 and be refused.
        inside = v >= static_cast<float>(minimum) && v <= static_cast<float>(maximum);
        break;
    }
    case ExchangeType::Double:
        inside = value >= minimum && value <= maximum;
        break;
    }
    if (inside)
        return {};
    // Both limits are printed through the type's own format, so the prompt shows them as the field
    // would.
    return AfxFormatText(AfxFrameworkString(prompt), formatExchangeValue(type, minimum),
                         formatExchangeValue(type, maximum));
}

CString checkExchangeLength(const CString& text, int maximum)
{
    // The length counts wchar_t units, and a text of exactly the maximum passes.
    if (text.GetLength() <= maximum)
        return {};
    return AfxFormatText(AfxFrameworkString(AFX_IDP_PARSE_STRING_SIZE), formatExchangeInteger(maximum));
}

} // namespace platform
