// The printf-style formatter with the framework's rules, and C-locale number
// parsing. Numeric conversions are rendered by the C library's snprintf while
// the thread runs in the C locale, so flags, widths and precisions behave
// exactly as C defines them and the decimal point is always '.'.
#include "platform/numbers.h"
#include "platform/fixed_text.h"

#include "platform/codepage.h"
#include "platform/debug_output.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <locale.h>

namespace platform {
namespace {

// Made once, at first use, and kept for the life of the process. It is null when newlocale fails,
// so its users test it before they rely on it.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Runs the calling thread in the C locale for the life of the scope.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // uselocale changes the calling thread only and returns the locale it had, which the
        // destructor puts back. If there is no C locale, m_old stays null and both ends do
        // nothing.
        if (cLocale() != static_cast<locale_t>(nullptr))
            m_old = uselocale(cLocale());
    }
    ~CLocaleScope()
    {
        if (m_old != static_cast<locale_t>(nullptr))
            uselocale(m_old);
    }
    // A copy would restore the old locale a second time, perhaps after another scope had begun.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old = static_cast<locale_t>(nullptr);
};

// Widths and precisions beyond this are taken as a malformed conversion.
constexpr long kMaxField = 1 << 20;

// What a conversion asks of its argument (the va_list source needs it to know
// what to read; the typed source has the argument's own type).
enum class Want { Int32, Int64, Double, LongDouble, WideText, NarrowText, Pointer };

// Hands out the caller's arguments in order and ignores what is wanted, since each one carries its
// own kind. The array is borrowed and must outlive the source. Past the end next() returns false,
// which is how the engine learns of missing arguments.
class TypedSource {
public:
    TypedSource(const FormatArg* args, size_t count) : m_args(args), m_count(count) {}
    bool next(Want, FormatArg& arg)
    {
        if (m_index >= m_count)
            return false;
        arg = m_args[m_index++];
        return true;
    }

private:
    const FormatArg* m_args;
    size_t m_count;
    size_t m_index = 0;
};

// Reads a va_list, which knows neither its length nor its types: the wanted type must match what
// the caller passed, and next() cannot report a missing argument. It works on its own copy, so the
// caller's list is not advanced and still needs the caller's va_end.
class VaSource {
public:
    explicit VaSource(va_list args) { va_copy(m_args, args); }
    ~VaSource() { va_end(m_args); }
    VaSource(const VaSource&) = delete;
    VaSource& operator=(const VaSource&) = delete;
    bool next(Want want, FormatArg& arg)
    {
        arg = FormatArg{};
        switch (want) {
        case Want::Int32:
            arg.kind = FormatArg::Kind::Signed;
            // An int is sign-extended to 64 bits, so -1 becomes all ones. The unsigned conversions
            // in formatEngine mask the upper bits off again.
            arg.bits = static_cast<uint64_t>(static_cast<int64_t>(va_arg(m_args, int)));
            break;
        case Want::Int64:
            arg.kind = FormatArg::Kind::Signed;
            arg.bits = static_cast<uint64_t>(va_arg(m_args, long long));
            break;
        case Want::Double:
            arg.kind = FormatArg::Kind::Double;
            arg.d = va_arg(m_args, double);
            break;
        case Want::LongDouble:
            arg.kind = FormatArg::Kind::LongDouble;
            arg.ld = va_arg(m_args, long double);
            break;
        case Want::WideText:
            arg.kind = FormatArg::Kind::Wide;
            arg.text = va_arg(m_args, const wchar_t*);
            break;
        case Want::NarrowText:
            arg.kind = FormatArg::Kind::Narrow;
            arg.text = va_arg(m_args, const char*);
            break;
        case Want::Pointer:
            arg.kind = FormatArg::Kind::Pointer;
            arg.bits = reinterpret_cast<uintptr_t>(va_arg(m_args, const void*));
            break;
        }
        return true;
    }

private:
    va_list m_args;
};

// Gives any kind of argument as 64 bits, so a typed argument that does not suit its conversion
// still gives a defined result. Text gives its address and is not read.
uint64_t argAsBits(const FormatArg& a)
{
    switch (a.kind) {
    case FormatArg::Kind::Signed:
    case FormatArg::Kind::Unsigned:
    case FormatArg::Kind::Pointer:
        return a.bits;
    case FormatArg::Kind::Double:
    case FormatArg::Kind::LongDouble: {
        long double v = a.kind == FormatArg::Kind::Double ? a.d : a.ld;
        // Converting a floating value that the integer type cannot hold is undefined in C++, so
        // NaN, infinities and values out of range become 0 before the cast.
        if (!std::isfinite(v) || v <= -9.2e18L || v >= 1.8e19L)
            return 0;
        // Negative values pass through the signed type to get their two's complement form: -1.5 is
        // cut to -1 and gives all ones.
        return v < 0 ? static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    }
    case FormatArg::Kind::Wide:
    case FormatArg::Kind::Narrow:
        return reinterpret_cast<uintptr_t>(a.text);
    }
    return 0;
}

// Keeps the low 32 bits as a signed number; this is how a '*' width or precision is read.
int argAsInt(const FormatArg& a) { return static_cast<int>(static_cast<int64_t>(argAsBits(a))); }

// The engine is a template over the character type, and a string literal has one fixed type, so
// the two markers are chosen through this specialization.
template <class CharT>
struct Literal;
template <>
struct Literal<char> {
    static constexpr const char* null = "(null)";
    static constexpr const char* bad = "(?)";
};
template <>
struct Literal<wchar_t> {
    static constexpr const wchar_t* null = L"(null)";
    static constexpr const wchar_t* bad = L"(?)";
};

// One parsed conversion. Width and precision are -1 when not given, which differs from 0: "%.0f"
// prints no decimals, while "%f" prints six.
struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    long width = -1;
    long precision = -1;
    enum class Size { None, HH, H, L, LL, W, BigL, I, I32, I64, Z } size = Size::None;
    char conv = 0;
};

template <class CharT>
void pad(std::basic_string<CharT>& out, std::basic_string_view<CharT> body, const Conversion& cs)
{
    // Fills with spaces only; the zero flag has no effect on text padded here. With width 5, "ab"
    // gets three spaces, in front or, with the left flag, behind. A body longer than the width is
    // never cut.
    size_t width = cs.width > 0 ? static_cast<size_t>(cs.width) : 0;
    size_t fill = width > body.size() ? width - body.size() : 0;
    if (!cs.left)
        out.append(fill, static_cast<CharT>(' '));
    out.append(body);
    if (cs.left)
        out.append(fill, static_cast<CharT>(' '));
}

// Appends ASCII bytes as characters of the output's width.
void appendAscii(std::string& out, const char* s, size_t n) { out.append(s, n); }
void appendAscii(std::wstring& out, const char* s, size_t n)
{
    // The step through unsigned char keeps a byte of 0x80 or more from becoming a negative wide
    // character where char is signed.
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(s[i])));
}

// snprintf of one numeric conversion, in the (already set) C locale.
template <class CharT, class T>
void appendNumber(std::basic_string<CharT>& out, const std::string& cs, T value)
{
    // snprintf returns the full length even when the buffer is too short. "%300d" returns 300, so
    // the text is made a second time in 301 bytes, the last one for the terminator. Shorter
    // results need no allocation.
    char small[256];
    int n = std::snprintf(small, sizeof small, cs.c_str(), value);
    // A negative count means that the C library failed; the conversion then adds nothing.
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small) {
        appendAscii(out, small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), cs.c_str(), value);
    appendAscii(out, big.data(), static_cast<size_t>(n));
}

// Conversions without flags or width: the text comes from std::to_chars,
// which produces exactly what printf does in the C locale (correctly
// rounded, ties to even on the exact binary value, "inf", "nan", "-0") but
// without building a format string or going through the C library's
// formatter. Most numbers the system writes (text forms, settings files)
// take this path.
bool isPlain(const Conversion& cs)
{
    // The precision is left out of this test on purpose, because the callers differ:
    // appendPlainDouble can honour one, appendPlainInteger refuses it.
    return !cs.left && !cs.plus && !cs.space && !cs.alt && !cs.zero && cs.width < 0;
}

// The two-digit groups "00" to "99", for writing digits in pairs.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* putPair(char* p, uint32_t twoDigits)
{
    // The number must be below 100, or the copy reads past the table. 42 starts at offset 84,
    // where the characters "42" stand.
    std::memcpy(p, kDigitPairs + 2 * twoDigits, 2);
    return p + 2;
}

// The decimal digits of a whole number below 1e15, without leading zeros.
inline char* putWhole(char* p, uint64_t whole)
{
    if (whole < 10) {
        *p = static_cast<char>('0' + whole);
        return p + 1;
    }
    if (whole < 100)
        return putPair(p, static_cast<uint32_t>(whole));
    if (whole < 10000) {
        const auto w = static_cast<uint32_t>(whole);
        // An odd number of digits starts with a single one, so no leading zero appears: 345 writes
        // '3' and then the pair "45".
        if (w < 1000)
            *p++ = static_cast<char>('0' + w / 100);
        else
            p = putPair(p, w / 100);
        return putPair(p, w % 100);
    }
    // to_chars may use up to 24 bytes from here, so the caller's buffer must have that much room
    // left.
    return std::to_chars(p, p + 24, whole).ptr;
}

// %f with up to 9 decimals of a finite number below 1e15 in magnitude, in
// integer arithmetic: the value is m * 2^e exactly, so its fraction times
// 10^p is an integer product shifted by e, rounded half to even on the bits
// shifted out; the same text printf and to_chars give, for the numbers
// drawings are made of, without the general conversion's tables. Writes
// into `buffer` (at least 32 bytes) and answers the end of the text, or
// nullptr when the value is not one of these.
inline char* fixedSmall(char* buffer, double value, int precision)
{
    static constexpr uint64_t kPow10[] = {1,         10,         100,         1000,         10000,
                                          100000,    1000000,    10000000,    100000000,    1000000000};
    // The comparison is negated so that NaN, for which every comparison is false, is refused
    // together with infinities and large values.
    if (precision < 0 || precision > 9 || !(std::fabs(value) < 1e15))
        return nullptr;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int exponent;
    if (exponentBits == 0) {
        exponent = -1074;  // zero and subnormals
    } else {
        // A normal number has a leading one bit that is not stored. With it, and with 1075 = 1023
        // + 52 taken from the exponent, the value is exactly mantissa * 2^exponent. For 1.0 the
        // mantissa is 2^52 and the exponent -52.
        mantissa |= uint64_t{1} << 52;
        exponent = exponentBits - 1075;
    }
    const uint64_t scale = kPow10[precision];
    using u128 = unsigned __int128;
    // The whole part and the fraction fraction/2^shift, then the fraction
    // times 10^p rounded half to even (the last digit's parity is the
    // fraction's, or the whole part's without decimals).
    uint64_t whole = 0;
    uint64_t fraction = 0;
    if (exponent >= 0) {
        whole = mantissa << exponent;  // below 1e15
    } else if (exponent >= -64) {
        // Numbers from 2^-12 on: the fraction as a 64-bit binary fraction
        // (the whole part's bits shifted out above), times 10^p, is the
        // fraction's digits in the high word and what rounds them in the low
        // word, half being 2^63.
        const int shift = -exponent;
        // Shifting a 64-bit number by 64 is undefined, hence the test; at that distance no whole
        // part is left. The shift is at least 1, so the left shift below stays within 63 bits.
        whole = shift < 64 ? mantissa >> shift : 0;
        const uint64_t binaryFraction = mantissa << (64 - shift);
        const u128 product = static_cast<u128>(binaryFraction) * scale;
        fraction = static_cast<uint64_t>(product >> 64);
        const auto rest = static_cast<uint64_t>(product);
        constexpr uint64_t half = uint64_t{1} << 63;
        // Take 2.5 without decimals: whole is 2, the fraction digits are 0 and the rest is exactly
        // half. The last digit is the 2, which is even, so the result stays 2, while 3.5 goes up
        // to 4.
        const uint64_t lastDigit = precision > 0 ? fraction : whole;
        if (rest > half || (rest == half && (lastDigit & 1) != 0)) {
            // Rounding can carry into the whole part: 0.9999999 at six decimals goes from 999999
            // to 1000000, which equals the scale, and becomes 1.000000. Without decimals the scale
            // is 1, so every rounding up carries.
            if (++fraction == scale) {
                fraction = 0;
                ++whole;
            }
        }
    } else {
        const int shift = -exponent;
        uint64_t fractionBits = mantissa;
        if (shift < 64) {
            whole = mantissa >> shift;
            fractionBits = mantissa & ((uint64_t{1} << shift) - 1);
        }
        if (shift >= 100) {
            fraction = 0;  // below 2^-47: rounds to zero at any precision here
        } else {
            // The mantissa has at most 53 bits and the scale fewer than 31, so the product fits
            // the 128 bits easily.
            const u128 product = static_cast<u128>(fractionBits) * scale;  // below 2^shift * 10^9
            fraction = static_cast<uint64_t>(product >> shift);
            const u128 rest = product - (static_cast<u128>(fraction) << shift);
            // Here the fraction has more than 64 binary places, so half is taken at the real shift
            // and not at the middle of a 64-bit word.
            const u128 half = static_cast<u128>(1) << (shift - 1);
            const uint64_t lastDigit = precision > 0 ? fraction : whole;
            if (rest > half || (rest == half && (lastDigit & 1) != 0)) {
                if (++fraction == scale) {
                    fraction = 0;
                    ++whole;
                }
            }
        }
    }
    char* p = buffer;
    // The sign comes from the bit and not from a comparison, so -0.0 and tiny negative values that
    // round to zero print as "-0.000000", as printf does.
    if (negative)
        *p++ = '-';
    p = putWhole(p, whole);
    if (precision == 6) {
        // The usual case: three pairs.
        const auto f = static_cast<uint32_t>(fraction);
        // 123456 is split into 12 and 3456, and the latter into 34 and 56. Each pair keeps its
        // leading zero, so the fraction always has six digits.
        const uint32_t low = f % 10000;
        *p++ = '.';
        p = putPair(p, f / 10000);
        p = putPair(p, low / 100);
        p = putPair(p, low % 100);
    } else if (precision > 0) {
        *p++ = '.';
        // The digits are filled in from the last to the first, so leading zeros come by
        // themselves: 5 at three decimals is written as "005".
        for (int i = precision - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        p += precision;
    }
    return p;
}

// Returns false with the output untouched whenever the short way does not apply; the caller then
// renders the value with appendNumber. Every false return must therefore come before the append.
template <class CharT>
bool appendPlainDouble(std::basic_string<CharT>& out, const Conversion& cs, double value)
{
    if (!isPlain(cs))
        return false;
    if (cs.conv == 'f') {
        char small[40];
        if (const char* end = fixedSmall(small, value, cs.precision >= 0 ? static_cast<int>(cs.precision) : 6)) {
            appendAscii(out, small, static_cast<size_t>(end - small));
            return true;
        }
    }
    std::chars_format format;
    switch (cs.conv) {
    case 'f':
        format = std::chars_format::fixed;
        break;
    case 'e':
        format = std::chars_format::scientific;
        break;
    case 'g':
        format = std::chars_format::general;
        break;
    default:
        // Uppercase forms and %a go to the C library; to_chars writes its letters in lowercase.
        return false;
    }
    const int precision = cs.precision >= 0 ? static_cast<int>(cs.precision) : 6;
    // %f of 1e308 has 309 digits before the point; beyond that precision
    // the C library path takes over.
    if (precision > 400)
        return false;
    // The longest text is a sign, 309 digits, the point and 400 decimals, 711 characters in all,
    // so the buffer is large enough.
    char buffer[800];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    if (r.ec != std::errc())
        return false;
    appendAscii(out, buffer, static_cast<size_t>(r.ptr - buffer));
    return true;
}

template <class CharT, class T>
bool appendPlainInteger(std::basic_string<CharT>& out, const Conversion& cs, T value)
{
    // For integers a precision is a minimum number of digits, "%.3d" of 5 being "005", which
    // to_chars cannot do.
    if (!isPlain(cs) || cs.precision >= 0)
        return false;
    int base;
    switch (cs.conv) {
    case 'd':
    case 'i':
    case 'u':
        base = 10;
        break;
    case 'x':
        base = 16;
        break;
    default:
        // Octal and uppercase hex are left to snprintf through the caller.
        return false;
    }
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    if (r.ec != std::errc())
        return false;
    appendAscii(out, buffer, static_cast<size_t>(r.ptr - buffer));
    return true;
}

// Writes the conversion out again for snprintf, with '*' values already replaced by numbers. The
// length must fit the C type really passed, not the prefix in the original format: "%-8hd" becomes
// "%-8lld", because the engine passes a long long.
std::string numericSpec(const Conversion& s, const char* length)
{
    std::string f = "%";
    if (s.left)
        f += '-';
    if (s.plus)
        f += '+';
    if (s.space)
        f += ' ';
    if (s.alt)
        f += '#';
    if (s.zero)
        f += '0';
    if (s.width >= 0)
        f += std::to_string(s.width);
    if (s.precision >= 0) {
        f += '.';
        f += std::to_string(s.precision);
    }
    f += length;
    f += s.conv;
    return f;
}

// Text of the output's own width, cut to the precision.
template <class CharT>
std::basic_string_view<CharT> ownText(const FormatArg& a, long precision)
{
    // The result is a view of the argument's own memory, without a copy. A known length wins over
    // the terminator, so text with embedded zeros stays whole. With a precision the scan stops
    // there, so text without a terminator can be printed if it is at least that long.
    const auto* p = static_cast<const CharT*>(a.text);
    size_t limit = precision >= 0 ? static_cast<size_t>(precision) : std::numeric_limits<size_t>::max();
    size_t n;
    if (a.length != FormatArg::npos) {
        n = a.length < limit ? a.length : limit;
    } else if constexpr (std::is_same_v<CharT, char>) {
        n = precision >= 0 ? strnlen(p, limit) : std::strlen(p);
    } else {
        n = precision >= 0 ? wcsnlen(p, limit) : std::wcslen(p);
    }
    return {p, n};
}

// Narrow text into wide output: at most `precision` characters, never
// reading past the terminator or a cut-off character.
std::wstring narrowIntoWide(const FormatArg& a, long precision)
{
    const char* p = static_cast<const char*>(a.text);
    if (precision < 0) {
        size_t n = a.length != FormatArg::npos ? a.length : std::strlen(p);
        return fromNarrow({p, n});
    }
    size_t avail = a.length != FormatArg::npos ? a.length : std::numeric_limits<size_t>::max();
    size_t i = 0;
    // Counts characters while moving over bytes: a lead byte and the byte after it make one. With
    // precision 1, a two-byte character followed by "A" stops at i = 2, so the pair is not split.
    // A lead byte with nothing behind it counts as a single byte.
    for (long chars = 0; chars < precision && i < avail && (a.length != FormatArg::npos || p[i] != '\0'); ++chars) {
        bool pair = isNarrowLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < avail &&
                    (a.length != FormatArg::npos || p[i + 1] != '\0');
        i += pair ? 2 : 1;
    }
    std::wstring w = fromNarrow({p, i});
    // Counting bytes and converting them are separate steps, so the precision is enforced once
    // more on the converted text.
    if (w.size() > static_cast<size_t>(precision))
        w.resize(static_cast<size_t>(precision));
    return w;
}

// Wide text into narrow output: at most `precision` bytes of whole characters.
std::string wideIntoNarrow(const FormatArg& a, long precision)
{
    const wchar_t* p = static_cast<const wchar_t*>(a.text);
    size_t limit = precision >= 0 ? static_cast<size_t>(precision) : std::numeric_limits<size_t>::max();
    size_t n;
    if (a.length != FormatArg::npos)
        n = a.length < limit ? a.length : limit;
    else
        n = precision >= 0 ? wcsnlen(p, limit) : std::wcslen(p);
    std::string s = toNarrow({p, n});
    // The precision first bounded the wide characters read; here it bounds the bytes they became,
    // since one character may need more than one.
    if (precision >= 0)
        s.resize(narrowPrefixBytes(s, limit));
    return s;
}

template <class CharT>
void appendText(std::basic_string<CharT>& out, const FormatArg& a, const Conversion& cs)
{
    // A number given to %s is not followed as a pointer. Zero prints "(null)" and anything else
    // "(?)", both padded to the width.
    if (a.kind != FormatArg::Kind::Wide && a.kind != FormatArg::Kind::Narrow) {
        std::basic_string_view<CharT> marker = argAsBits(a) == 0 ? Literal<CharT>::null : Literal<CharT>::bad;
        pad<CharT>(out, marker, cs);
        return;
    }
    if (a.text == nullptr) {
        std::basic_string_view<CharT> marker = Literal<CharT>::null;
        // The marker obeys the precision like other text: "%.3s" of a null pointer prints "(nu".
        if (cs.precision >= 0 && static_cast<size_t>(cs.precision) < marker.size())
            marker = marker.substr(0, static_cast<size_t>(cs.precision));
        pad<CharT>(out, marker, cs);
        return;
    }
    // True when the text has the same character width as the output and can be used as it is;
    // otherwise it is converted through the code page.
    bool own = (a.kind == FormatArg::Kind::Wide) == std::is_same_v<CharT, wchar_t>;
    if (own) {
        pad<CharT>(out, ownText<CharT>(a, cs.precision), cs);
    } else if constexpr (std::is_same_v<CharT, wchar_t>) {
        std::wstring w = narrowIntoWide(a, cs.precision);
        pad<CharT>(out, w, cs);
    } else {
        std::string s = wideIntoNarrow(a, cs.precision);
        pad<CharT>(out, s, cs);
    }
}

template <class CharT>
void appendChar(std::basic_string<CharT>& out, const FormatArg& a, bool wideChar, const Conversion& cs)
{
    // The code is cut to the width of the character: a wide one keeps 32 bits, a narrow one only
    // its low byte. A wide character in narrow output may take several bytes, and pad then counts
    // bytes.
    uint64_t code = argAsBits(a);
    std::basic_string<CharT> body;
    if (wideChar) {
        wchar_t wc = static_cast<wchar_t>(static_cast<uint32_t>(code));
        if constexpr (std::is_same_v<CharT, wchar_t>)
            body.assign(1, wc);
        else
            body = toNarrow({&wc, 1});
    } else {
        char c = static_cast<char>(static_cast<unsigned char>(code));
        if constexpr (std::is_same_v<CharT, char>)
            body.assign(1, c);
        else
            body = static_cast<unsigned char>(c) < 0x80 ? std::wstring(1, static_cast<wchar_t>(c)) : fromNarrow({&c, 1});
    }
    pad<CharT>(out, body, cs);
}

// The sizes are those of Windows, where long has 32 bits. With a va_list this also decides how
// much is read, so "%ld" takes an int and a 64-bit value needs ll, I64 or z. The default covers
// those and the other 64-bit prefixes.
int integerBits(Conversion::Size size)
{
    switch (size) {
    case Conversion::Size::HH:
        return 8;
    case Conversion::Size::H:
        return 16;
    case Conversion::Size::None:
    case Conversion::Size::L:
    case Conversion::Size::W:
    case Conversion::Size::I32:
        return 32;
    default:
        return 64;
    }
}

template <class CharT>
bool isDigit(CharT c)
{
    return c >= static_cast<CharT>('0') && c <= static_cast<CharT>('9');
}

// Copies plain text in runs and handles each conversion in two steps: first flags, width,
// precision and size are parsed, then the letter chooses what to take from the source and how to
// render it. A conversion that turns out malformed is copied to the output unchanged. The output
// is appended to, never cleared.
template <class CharT, class Source>
void formatEngine(std::basic_string<CharT>& out, const CharT* format, Source& source)
{
    if (format == nullptr)
        return;
    CLocaleScope cLocaleScope;
    bool missing = false;
    // A missing argument is replaced by a default FormatArg, so the rest of the format is still
    // processed. The trace is written once at the end, however many were missing.
    auto take = [&](Want want) {
        FormatArg arg;
        if (!source.next(want, arg)) {
            missing = true;
            arg = FormatArg{};
        }
        return arg;
    };

    const CharT* p = format;
    while (*p != 0) {
        if (*p != static_cast<CharT>('%')) {
            const CharT* run = p;
            while (*p != 0 && *p != static_cast<CharT>('%'))
                ++p;
            out.append(run, static_cast<size_t>(p - run));
            continue;
        }
        // Remembers the percent sign, so a malformed conversion can be copied from there.
        const CharT* start = p++;
        Conversion cs;
        bool valid = true;
        // Flags.
        for (;; ++p) {
            if (*p == static_cast<CharT>('-'))
                cs.left = true;
            else if (*p == static_cast<CharT>('+'))
                cs.plus = true;
            else if (*p == static_cast<CharT>(' '))
                cs.space = true;
            else if (*p == static_cast<CharT>('#'))
                cs.alt = true;
            else if (*p == static_cast<CharT>('0'))
                cs.zero = true;
            else
                break;
        }
        // Width.
        if (*p == static_cast<CharT>('*')) {
            ++p;
            // The '*' arguments come before the value, so they must be taken here, in this order.
            // As in C, a negative width means left alignment: "%*d" with -5 and 7 prints 7
            // followed by four spaces. The long has room for the negated smallest int.
            long w = argAsInt(take(Want::Int32));
            if (w < 0) {
                cs.left = true;
                w = -w;
            }
            cs.width = w;
        } else if (isDigit(*p)) {
            long w = 0;
            while (isDigit(*p)) {
                // Growth stops once the limit is passed, so the number cannot overflow: it ends at
                // 10485769 at most. The remaining digits are still stepped over.
                if (w <= kMaxField)
                    w = w * 10 + (*p - static_cast<CharT>('0'));
                ++p;
            }
            cs.width = w;
        }
        // Precision.
        if (*p == static_cast<CharT>('.')) {
            ++p;
            if (*p == static_cast<CharT>('*')) {
                ++p;
                long prec = argAsInt(take(Want::Int32));
                // A negative '*' precision counts as none given, as in C.
                cs.precision = prec < 0 ? -1 : prec;
            } else {
                // A point without digits leaves 0, so "%.f" means no decimals and not the default
                // six.
                long prec = 0;
                while (isDigit(*p)) {
                    if (prec <= kMaxField)
                        prec = prec * 10 + (*p - static_cast<CharT>('0'));
                    ++p;
                }
                cs.precision = prec;
            }
        }
        // One test covers typed and '*' values, and keeps a huge field from being allocated.
        if (cs.width > kMaxField || cs.precision > kMaxField)
            valid = false;
        // Size prefix.
        switch (static_cast<int>(*p)) {
        case 'h':
            ++p;
            if (*p == static_cast<CharT>('h')) {
                ++p;
                cs.size = Conversion::Size::HH;
            } else {
                cs.size = Conversion::Size::H;
            }
            break;
        case 'l':
            ++p;
            if (*p == static_cast<CharT>('l')) {
                ++p;
                cs.size = Conversion::Size::LL;
            } else {
                cs.size = Conversion::Size::L;
            }
            break;
        case 'q':
            ++p;
            cs.size = Conversion::Size::LL;
            break;
        case 'w':
            ++p;
            cs.size = Conversion::Size::W;
            break;
        case 'L':
            ++p;
            cs.size = Conversion::Size::BigL;
            break;
        case 'z':
        case 'j':
        case 't':
            ++p;
            cs.size = Conversion::Size::Z;
            break;
        case 'I':
            ++p;
            // The second character is looked at only when the first one matched, so the test
            // cannot read past the terminator.
            if (p[0] == static_cast<CharT>('6') && p[1] == static_cast<CharT>('4')) {
                p += 2;
                cs.size = Conversion::Size::I64;
            } else if (p[0] == static_cast<CharT>('3') && p[1] == static_cast<CharT>('2')) {
                p += 2;
                cs.size = Conversion::Size::I32;
            } else {
                cs.size = Conversion::Size::I;
            }
            break;
        default:
            break;
        }
        CharT conv = *p;
        // A format that ends inside a conversion has the terminator here, so "100%" comes out as
        // written. Letters beyond ASCII are refused before the cast to char could turn them into
        // something else.
        if (conv == 0 || static_cast<uint32_t>(conv) > 0x7F)
            valid = false;
        else
            cs.conv = static_cast<char>(conv);

        if (valid) {
            constexpr bool wideOut = std::is_same_v<CharT, wchar_t>;
            switch (cs.conv) {
            case '%':
                out.push_back(static_cast<CharT>('%'));
                break;
            case 'd':
            case 'i': {
                int bits = integerBits(cs.size);
                uint64_t v = argAsBits(take(bits == 64 ? Want::Int64 : Want::Int32));
                int64_t s;
                // The value is cut to the size the prefix names, as C does: "%hhd" of 300 gives
                // 44.
                if (bits == 8)
                    s = static_cast<int8_t>(v);
                else if (bits == 16)
                    s = static_cast<int16_t>(v);
                else if (bits == 32)
                    s = static_cast<int32_t>(v);
                else
                    s = static_cast<int64_t>(v);
                // After the cut every integer is widened to long long, so one form of each helper
                // and the one length "ll" serve all sizes.
                if (!appendPlainInteger(out, cs, static_cast<long long>(s)))
                    appendNumber(out, numericSpec(cs, "ll"), static_cast<long long>(s));
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                int bits = integerBits(cs.size);
                uint64_t v = argAsBits(take(bits == 64 ? Want::Int64 : Want::Int32));
                // Removes the sign extension: "%x" of -1 must give ffffffff and not sixteen
                // digits. The 64-bit case is left out because a shift by 64 is undefined.
                if (bits < 64)
                    v &= (uint64_t{1} << bits) - 1;
                if (!appendPlainInteger(out, cs, static_cast<unsigned long long>(v)))
                    appendNumber(out, numericSpec(cs, "ll"), static_cast<unsigned long long>(v));
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A': {
                FormatArg a = take(cs.size == Conversion::Size::BigL ? Want::LongDouble : Want::Double);
                // The argument's own kind decides here, not the prefix, so a typed double under
                // "%Lf" is still printed as a double, and an integer 3 under "%f" gives 3.000000.
                switch (a.kind) {
                case FormatArg::Kind::Double:
                    if (!appendPlainDouble(out, cs, a.d))
                        appendNumber(out, numericSpec(cs, ""), a.d);
                    break;
                case FormatArg::Kind::LongDouble:
                    appendNumber(out, numericSpec(cs, "L"), a.ld);
                    break;
                case FormatArg::Kind::Signed:
                    appendNumber(out, numericSpec(cs, ""), static_cast<double>(static_cast<int64_t>(a.bits)));
                    break;
                default:
                    appendNumber(out, numericSpec(cs, ""), static_cast<double>(argAsBits(a)));
                    break;
                }
                break;
            }
            case 'p': {
                uint64_t v = argAsBits(take(Want::Pointer));
                char digits[32];
                // Always sixteen uppercase digits without "0x", as Windows prints a 64-bit
                // pointer: 255 gives 00000000000000FF. Only the width and the left flag apply.
                int n = std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(v));
                std::basic_string<CharT> body;
                appendAscii(body, digits, static_cast<size_t>(n));
                pad<CharT>(out, body, cs);
                break;
            }
            // Adds no text, but its argument has to be consumed so that the conversions after it
            // get theirs.
            case 'n':
                take(Want::Pointer); // never written through
                break;
            case 'c':
            case 'C': {
                // A size prefix decides first. Without one, 'c' means a character of the output's
                // own width and 'C' one of the other width.
                bool wideChar;
                if (cs.size == Conversion::Size::H || cs.size == Conversion::Size::HH)
                    wideChar = false;
                else if (cs.size == Conversion::Size::L || cs.size == Conversion::Size::W)
                    wideChar = true;
                else
                    wideChar = (cs.conv == 'c') == wideOut;
                appendChar(out, take(Want::Int32), wideChar, cs);
                break;
            }
            case 's':
            case 'S': {
                // In a wide format "%s" takes wide text and "%S" narrow; in a narrow format it is
                // the reverse, while "%hs" and "%ls" mean the same in both. With a va_list the
                // wrong choice would read the text as the other character type.
                bool wideText;
                if (cs.size == Conversion::Size::H || cs.size == Conversion::Size::HH)
                    wideText = false;
                else if (cs.size == Conversion::Size::L || cs.size == Conversion::Size::W)
                    wideText = true;
                else
                    wideText = (cs.conv == 's') == wideOut;
                appendText(out, take(wideText ? Want::WideText : Want::NarrowText), cs);
                break;
            }
            default:
                valid = false;
                break;
            }
        }
        if (valid) {
            ++p;
        } else {
            // A malformed conversion stands as written.
            if (*p != 0)
                ++p;
            // Everything from the percent sign through the character that stopped the parse is
            // copied, so "%y" prints as "%y". The terminator is not stepped over, or the loop
            // would run past the end.
            out.append(start, static_cast<size_t>(p - start));
        }
    }
    if (missing)
        DebugTrace("format: fewer arguments than conversions");
}

// Copies what fits and always ends it with a zero when there is any room, but returns the full
// length: "hello" into four characters leaves "hel" and returns 5. A result not below the size
// therefore means cut text, and a null buffer only measures.
template <class CharT>
int copyOut(CharT* buffer, size_t size, std::basic_string_view<CharT> text)
{
    if (buffer != nullptr && size > 0) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n * sizeof(CharT));
        buffer[n] = 0;
    }
    return text.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(text.size());
}

// The range from '\t' to '\r' takes in newline, vertical tab and form feed. Unlike isspace, it
// does not depend on the locale.
bool isSpaceAscii(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <class CharT>
std::basic_string_view<CharT> trimmed(std::basic_string_view<CharT> t)
{
    while (!t.empty() && isSpaceAscii(static_cast<uint32_t>(t.front())))
        t.remove_prefix(1);
    while (!t.empty() && isSpaceAscii(static_cast<uint32_t>(t.back())))
        t.remove_suffix(1);
    return t;
}

// ASCII copy of a wide view; false when it holds anything else.
bool asciiOf(std::wstring_view t, std::string& out)
{
    out.clear();
    out.reserve(t.size());
    for (wchar_t c : t) {
        // The cast makes a negative wchar_t a large number, so it is refused as well. On false the
        // output may hold the characters before the refused one.
        if (static_cast<uint32_t>(c) >= 0x80)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Gives 32-bit results where long has 64 bits: 3000000000 becomes 2147483647 with errno set to
// ERANGE, as strtol does with a 32-bit long. errno is left alone when the value fits.
int32_t clampToInt32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max()) {
        errno = ERANGE;
        return std::numeric_limits<int32_t>::max();
    }
    if (v < std::numeric_limits<int32_t>::min()) {
        errno = ERANGE;
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

} // namespace

void formatArgsTo(std::wstring& out, const wchar_t* format, const FormatArg* args, size_t count)
{
    TypedSource source(args, count);
    formatEngine(out, format, source);
}

void formatArgsTo(std::string& out, const char* format, const FormatArg* args, size_t count)
{
    TypedSource source(args, count);
    formatEngine(out, format, source);
}

void vformatTo(std::wstring& out, const wchar_t* format, va_list args)
{
    // The caller still owns args and ends it; only the copy inside the source is consumed.
    VaSource source(args);
    formatEngine(out, format, source);
}

void vformatTo(std::string& out, const char* format, va_list args)
{
    VaSource source(args);
    formatEngine(out, format, source);
}

std::string vformat(const char* fmt, va_list args)
{
    std::string out;
    vformatTo(out, fmt, args);
    return out;
}

std::wstring vformat(const wchar_t* fmt, va_list args)
{
    std::wstring out;
    vformatTo(out, fmt, args);
    return out;
}

int copyFormatted(char* buffer, size_t size, std::string_view text) { return copyOut(buffer, size, text); }
int copyFormatted(wchar_t* buffer, size_t size, std::wstring_view text) { return copyOut(buffer, size, text); }

int vsnprintfC(char* buffer, size_t size, const char* fmt, va_list args)
{
    // The whole text is formatted before it is copied, so the returned length is that of the uncut
    // text.
    return copyFormatted(buffer, size, vformat(fmt, args));
}

int vswprintfC(wchar_t* buffer, size_t size, const wchar_t* fmt, va_list args)
{
    return copyFormatted(buffer, size, vformat(fmt, args));
}

double parseDouble(const char* text, const char** end)
{
    char* e = nullptr;
    // With the C locale "1,5" stops at the comma and gives 1 wherever the program runs. Only if
    // that locale could not be made does the thread's current one decide. When nothing can be
    // parsed the result is 0 and the end equals the start.
    double v = cLocale() != static_cast<locale_t>(nullptr) ? strtod_l(text, &e, cLocale()) : std::strtod(text, &e);
    if (end != nullptr)
        *end = e;
    return v;
}

double parseDouble(const wchar_t* text, const wchar_t** end)
{
    wchar_t* e = nullptr;
    double v = cLocale() != static_cast<locale_t>(nullptr) ? wcstod_l(text, &e, cLocale()) : std::wcstod(text, &e);
    if (end != nullptr)
        *end = e;
    return v;
}

int64_t parseInt64(const char* text, const char** end, int base)
{
    char* e = nullptr;
    // Values out of range come back as the nearest 64-bit limit with errno set to ERANGE; errno is
    // not cleared first, so a caller who tests it must do that.
    long long v = std::strtoll(text, &e, base);
    if (end != nullptr)
        *end = e;
    return v;
}

int64_t parseInt64(const wchar_t* text, const wchar_t** end, int base)
{
    wchar_t* e = nullptr;
    long long v = std::wcstoll(text, &e, base);
    if (end != nullptr)
        *end = e;
    return v;
}

// Clamping changes only the value; the end still points behind all the digits read.
int32_t parseInt(const char* text, const char** end, int base) { return clampToInt32(parseInt64(text, end, base)); }

int32_t parseInt(const wchar_t* text, const wchar_t** end, int base)
{
    return clampToInt32(parseInt64(text, end, base));
}

bool parseDouble(std::string_view text, double& value)
{
    // strtod needs a terminator, which a view does not promise, hence the copy.
    std::string t(trimmed(text));
    if (t.empty())
        return false;
    const char* end = nullptr;
    errno = 0;
    double v = parseDouble(t.c_str(), &end);
    // The number must fill the whole text, so "12abc" is refused. The finite test refuses "inf",
    // "nan" and overflows such as 1e999. On failure the caller's value is left as it was.
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool parseDouble(std::wstring_view text, double& value)
{
    std::string ascii;
    // Trimming comes first, so only the number itself must be ASCII; digits of other scripts are
    // refused.
    return asciiOf(trimmed(text), ascii) && parseDouble(std::string_view(ascii), value);
}

bool parseInt64(std::string_view text, int64_t& value)
{
    std::string t(trimmed(text));
    if (t.empty())
        return false;
    const char* end = nullptr;
    // strtoll sets errno on failure but does not clear it on success, so an ERANGE left from
    // earlier would make a good number look out of range.
    errno = 0;
    int64_t v = parseInt64(t.c_str(), &end, 10);
    if (end != t.c_str() + t.size() || errno == ERANGE)
        return false;
    value = v;
    return true;
}

bool parseInt64(std::wstring_view text, int64_t& value)
{
    std::string ascii;
    return asciiOf(trimmed(text), ascii) && parseInt64(std::string_view(ascii), value);
}

std::string shortestDouble(double value)
{
    char buf[64];
    // Without a precision to_chars writes the fewest digits that read back as the same double, so
    // 0.1 gives "0.1".
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

// fixedSmall at six decimals, out of line: the rare values of writeFixed.
[[gnu::noinline]] char* fixedSixRare(char* out, double value) { return fixedSmall(out, value, 6); }

} // namespace

// Writes six decimals without a terminator and returns the end of the text. The buffer needs the
// 32 bytes fixedSmall asks for. NaN, infinities and magnitudes from 1e15 on give nullptr, so the
// caller must test the result.
char* writeFixed(char* out, double value)
{
    // The usual drawing coordinate (2^-12 <= |value| < 10000) on a short
    // path of its own, the same arithmetic as fixedSmall's for these values
    // (so that this path needs few registers); every other value there.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    const int exponent = exponentBits - 1075;
    // Infinity and NaN have the largest exponent and leave here too, as do zero and subnormals, so
    // the hidden bit may be added below without a test.
    if (exponentBits == 0 || exponent >= 0 || exponent < -64)
        return fixedSixRare(out, value);
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    const int shift = -exponent;
    uint64_t whole = shift < 64 ? mantissa >> shift : 0;
    constexpr uint64_t scale = 1000000;
    const uint64_t binaryFraction = mantissa << (64 - shift);
    // For 0.5 the shift is 53 and the binary fraction 2^63. Times 1000000, that leaves 500000 in
    // the high word and nothing to round in the low one.
    const unsigned __int128 product = static_cast<unsigned __int128>(binaryFraction) * scale;
    uint64_t fraction = static_cast<uint64_t>(product >> 64);
    const auto rest = static_cast<uint64_t>(product);
    constexpr uint64_t half = uint64_t{1} << 63;
    if (rest > half || (rest == half && (fraction & 1) != 0)) {
        if (++fraction == scale) {
            fraction = 0;
            ++whole;
        }
    }
    // The test has to follow the rounding, because 9999.9999999 becomes 10000 and would need a
    // fifth digit. Nothing has been written yet, so the other path can start afresh.
    if (whole >= 10000)
        return fixedSixRare(out, value);
    char* p = out;
    if ((bits >> 63) != 0)
        *p++ = '-';
    // putWhole below 10000.
    const auto w = static_cast<uint32_t>(whole);
    if (w < 10) {
        *p++ = static_cast<char>('0' + w);
    } else if (w < 100) {
        p = putPair(p, w);
    } else {
        if (w < 1000)
            *p++ = static_cast<char>('0' + w / 100);
        else
            p = putPair(p, w / 100);
        p = putPair(p, w % 100);
    }
    const auto f = static_cast<uint32_t>(fraction);
    const uint32_t low = f % 10000;
    *p++ = '.';
    p = putPair(p, f / 10000);
    p = putPair(p, low / 100);
    return putPair(p, low % 100);
}

void appendFixed(std::string& out, double value)
{
    char small[40];
    if (const char* end = fixedSmall(small, value, 6)) {
        out.append(small, static_cast<size_t>(end - small));
        return;
    }
    // Values fixedSmall refuses come here, such as 1e15 or infinity. The default Conversion has no
    // width, flags or precision, so the text again has six decimals.
    Conversion cs;
    cs.conv = 'f';
    if (!appendPlainDouble(out, cs, value))
        out += format("%f", value);
}

void appendDecimal(std::string& out, int value)
{
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no test.
    char buffer[16];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<size_t>(r.ptr - buffer));
}

} // namespace platform
