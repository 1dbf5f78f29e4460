// Numbers in text, always in the C locale whatever the user's locale: a
// printf-style formatter with the framework's rules (narrow and wide), and
// strtod-style parsing. A decimal point is always '.', never ','.
//
// Format rules (the same for narrow and wide formats, except where noted):
//   %s   text of the format's own width (wide in a wide format, narrow in a
//        narrow one); %S the other width; %hs always narrow, %ls / %ws wide.
//        Narrow text is CP936; it is converted when it meets wide text.
//   %c   character of the format's own width; %C the other; %hc / %lc / %wc.
//   %d %i %u %o %x %X   integers; no size prefix, l and I32 mean 32 bits
//        (the framework's long is 32 bits), h 16, hh 8, ll, I64, I, z, j, t 64.
//   %e %E %f %F %g %G %a %A   floating point; L means long double.
//   %p   the address as 16 upper-case hex digits.   %%  a percent sign.
//   Flags - + space # 0, width and precision (also '*').
//   %n writes nothing (it only consumes its argument).
//   A null text pointer prints "(null)". A malformed conversion is copied to
//   the output as it stands.
//
// The variadic templates (format, snprintfC, CString::Format) know each
// argument's real type, so a mismatch never reads garbage: an integer given to
// %f is converted, a text given to %S is printed as the text it is, and
// objects with GetString()/GetLength() (CString) or data()/size() (std::string,
// std::wstring and their views) are printed as their text. Any other class type
// is a compile-time error. The va_list forms cannot know the types: there the
// arguments must match the conversions exactly, and a CString must be passed as
// (LPCTSTR) / GetString().
#pragma once

#include "platform/types.h"

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// One argument of a typed format call, as the formatter sees it.
struct FormatArg {
    enum class Kind : uint8_t { Signed, Unsigned, Double, LongDouble, Wide, Narrow, Pointer };
    static constexpr size_t npos = static_cast<size_t>(-1);

    Kind kind = Kind::Signed;
    uint64_t bits = 0;       // Signed (two's complement) / Unsigned value, or pointer value
    double d = 0;            // Double
    long double ld = 0;      // LongDouble
    const void* text = nullptr; // Wide / Narrow text
    size_t length = npos;    // text length in characters; npos: zero-terminated
};

namespace detail {
template <class T>
concept WideTextObject = requires(const T& t) {
    { t.GetString() } -> std::convertible_to<const wchar_t*>;
    { t.GetLength() } -> std::convertible_to<int>;
};
template <class T>
concept StdText = requires(const T& t) {
    { t.data() } -> std::convertible_to<const typename T::value_type*>;
    { t.size() } -> std::convertible_to<size_t>;
} && (std::same_as<typename T::value_type, wchar_t> || std::same_as<typename T::value_type, char>);
template <class>
inline constexpr bool unsupportedFormatArg = false;
} // namespace detail

// Maps one argument of a typed format call to what the formatter reads.
template <class T>
FormatArg makeFormatArg(const T& value)
{
    using U = std::remove_cv_t<std::decay_t<T>>;
    FormatArg a;
    if constexpr (std::is_enum_v<U>) {
        return makeFormatArg(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (std::is_same_v<U, bool>) {
        a.kind = FormatArg::Kind::Unsigned;
        a.bits = value ? 1u : 0u;
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        a.kind = FormatArg::Kind::Signed;
        a.bits = static_cast<uint64_t>(static_cast<int64_t>(value));
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = FormatArg::Kind::Unsigned;
        a.bits = static_cast<uint64_t>(value);
    } else if constexpr (std::is_same_v<U, long double>) {
        a.kind = FormatArg::Kind::LongDouble;
        a.ld = value;
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = FormatArg::Kind::Double;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_same_v<U, const wchar_t*> || std::is_same_v<U, wchar_t*>) {
        a.kind = FormatArg::Kind::Wide;
        a.text = static_cast<const wchar_t*>(value);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                         std::is_same_v<U, const unsigned char*> || std::is_same_v<U, unsigned char*> ||
                         std::is_same_v<U, const signed char*> || std::is_same_v<U, signed char*>) {
        a.kind = FormatArg::Kind::Narrow;
        a.text = static_cast<const void*>(value);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        a.kind = FormatArg::Kind::Pointer;
    } else if constexpr (std::is_pointer_v<U>) {
        a.kind = FormatArg::Kind::Pointer;
        a.bits = reinterpret_cast<uintptr_t>(static_cast<const volatile void*>(value));
    } else if constexpr (detail::WideTextObject<U>) {
        a.kind = FormatArg::Kind::Wide;
        a.text = static_cast<const wchar_t*>(value.GetString());
        a.length = static_cast<size_t>(value.GetLength());
    } else if constexpr (detail::StdText<U>) {
        a.kind = std::is_same_v<typename U::value_type, wchar_t> ? FormatArg::Kind::Wide : FormatArg::Kind::Narrow;
        a.text = static_cast<const void*>(value.data());
        a.length = static_cast<size_t>(value.size());
    } else {
        static_assert(detail::unsupportedFormatArg<U>,
                      "this type cannot be formatted: pass a number, a pointer, text or a CString");
    }
    return a;
}

// The formatter proper: appends to out. `args` may run short (missing
// arguments print as 0 / "(null)").
void formatArgsTo(std::wstring& out, const wchar_t* format, const FormatArg* args, size_t count);
void formatArgsTo(std::string& out, const char* format, const FormatArg* args, size_t count);
void vformatTo(std::wstring& out, const wchar_t* format, va_list args);
void vformatTo(std::string& out, const char* format, va_list args);

template <class... Args>
std::string format(const char* fmt, const Args&... args)
{
    const FormatArg list[] = {makeFormatArg(args)..., FormatArg{}};
    std::string out;
    formatArgsTo(out, fmt, list, sizeof...(Args));
    return out;
}
template <class... Args>
std::wstring format(const wchar_t* fmt, const Args&... args)
{
    const FormatArg list[] = {makeFormatArg(args)..., FormatArg{}};
    std::wstring out;
    formatArgsTo(out, fmt, list, sizeof...(Args));
    return out;
}
std::string vformat(const char* fmt, va_list args);
std::wstring vformat(const wchar_t* fmt, va_list args);

// Buffer forms, like C snprintf: write at most `size` characters including the
// terminator (always terminated when size > 0, never past it) and return the
// length the whole text has (without terminator), so a result >= size means
// the text was cut. A null buffer with size 0 measures.
int vsnprintfC(char* buffer, size_t size, const char* fmt, va_list args);
int vswprintfC(wchar_t* buffer, size_t size, const wchar_t* fmt, va_list args);
int copyFormatted(char* buffer, size_t size, std::string_view text);
int copyFormatted(wchar_t* buffer, size_t size, std::wstring_view text);

template <class... Args>
int snprintfC(char* buffer, size_t size, const char* fmt, const Args&... args)
{
    return copyFormatted(buffer, size, format(fmt, args...));
}
template <class... Args>
int swprintfC(wchar_t* buffer, size_t size, const wchar_t* fmt, const Args&... args)
{
    return copyFormatted(buffer, size, format(fmt, args...));
}

// strtod / wcstod in the C locale: leading white space, sign, decimal or hex
// digits, exponent, "inf", "nan". *end (when given) receives the first
// character not used; it is `text` itself when no number was found (result 0).
// Out-of-range values give +-HUGE_VAL or 0 with errno ERANGE, like strtod.
double parseDouble(const char* text, const char** end = nullptr);
double parseDouble(const wchar_t* text, const wchar_t** end = nullptr);

// strtoll-style integer parsing (base 0 detects 0x / 0 prefixes); values out of
// range clamp to the type's limits with errno ERANGE.
int64_t parseInt64(const char* text, const char** end = nullptr, int base = 10);
int64_t parseInt64(const wchar_t* text, const wchar_t** end = nullptr, int base = 10);
// As parseInt64, clamped to the 32-bit range (as the framework's atoi/_wtoi).
int32_t parseInt(const char* text, const char** end = nullptr, int base = 10);
int32_t parseInt(const wchar_t* text, const wchar_t** end = nullptr, int base = 10);

// Whole-text forms: true only when `text`, apart from surrounding ASCII white
// space, is one finite number in range (stored in `value`); "inf", "nan",
// out-of-range values and trailing characters give false, value untouched.
bool parseDouble(std::string_view text, double& value);
bool parseDouble(std::wstring_view text, double& value);
bool parseInt64(std::string_view text, int64_t& value);
bool parseInt64(std::wstring_view text, int64_t& value);

// Shortest text that reads back as the same double ("0.1", "1e+300").
std::string shortestDouble(double value);

} // namespace platform

// The framework's text-to-number calls, with C-locale behaviour. A null text
// reads as 0.
inline double _wtof(const wchar_t* text) { return text ? platform::parseDouble(text) : 0.0; }
inline int _wtoi(const wchar_t* text) { return text ? platform::parseInt(text) : 0; }
inline LONG _wtol(const wchar_t* text) { return text ? platform::parseInt(text) : 0; }
inline LONGLONG _wtoi64(const wchar_t* text) { return text ? platform::parseInt64(text) : 0; }
inline double _tstof(const wchar_t* text) { return _wtof(text); }
inline double _ttof(const wchar_t* text) { return _wtof(text); }
inline int _ttoi(const wchar_t* text) { return _wtoi(text); }
inline LONG _ttol(const wchar_t* text) { return _wtol(text); }
inline LONGLONG _ttoi64(const wchar_t* text) { return _wtoi64(text); }
