// CString: the framework's wide text string. It holds wchar_t text (one
// wchar_t per character), converts narrow text from CP936 when built from
// char text, and offers the framework's editing, searching and formatting
// calls with the framework's clamping rules for out-of-range positions.
//
// Formatting: Format / AppendFormat are variadic templates that know their
// arguments' types, so a CString may be passed to %s directly (it is printed
// as its text) and a mismatched argument never reads garbage; see
// platform/numbers.h for the conversion rules (%s wide, %S narrow, ...).
// FormatV / AppendFormatV take a C va_list: there a CString must be passed as
// (LPCTSTR) or GetString().
//
// Case mapping (MakeUpper, MakeLower, CompareNoCase) changes only the ASCII
// letters, as the framework does in the C locale; comparisons are ordinal
// (by character code). White space for the Trim calls is the Unicode white
// space set (ASCII tab, line feed, vertical tab, form feed, carriage return,
// space, plus U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and the ideographic space U+3000).
//
// Positions out of range: Mid/Left/Right/Insert/Delete clamp as the framework
// does; GetAt / SetAt / operator[] throw std::out_of_range (GetAt may read the
// terminator at GetLength()).
#pragma once

#include "platform/numbers.h"
#include "platform/types.h"

#include <compare>
#include <concepts>
#include <cstdarg>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class CString {
public:
    using XCHAR = wchar_t;
    using PXSTR = wchar_t*;
    using PCXSTR = const wchar_t*;

    CString() noexcept = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const wchar_t* text);               // null: empty
    CString(const wchar_t* text, int length);   // length characters (negative: 0)
    CString(const char* text);                  // CP936 text; null: empty
    CString(const char* text, int length);      // length bytes of CP936 text
    CString(const unsigned char* text);         // CP936 text; null: empty
    explicit CString(wchar_t ch, int repeat = 1); // repeat < 1: empty
    explicit CString(std::wstring_view text);
    explicit CString(std::wstring&& text) noexcept;
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const wchar_t* text);
    CString& operator=(const char* text);
    CString& operator=(const unsigned char* text);
    CString& operator=(wchar_t ch);
    CString& operator=(char ch);

    CString& operator+=(const CString& text);
    CString& operator+=(const wchar_t* text);
    CString& operator+=(const char* text);
    CString& operator+=(wchar_t ch);
    CString& operator+=(char ch);

    // Access. The pointer stays valid until the string is next changed.
    operator const wchar_t*() const noexcept { return m_s.c_str(); }
    const wchar_t* GetString() const noexcept { return m_s.c_str(); }
    std::wstring_view View() const noexcept { return m_s; }
    const std::wstring& Str() const noexcept { return m_s; }
    int GetLength() const noexcept { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const noexcept { return m_s.empty(); }
    void Empty() noexcept { m_s.clear(); }
    wchar_t GetAt(int index) const;          // 0 <= index <= GetLength()
    void SetAt(int index, wchar_t ch);       // 0 <= index < GetLength()
    template <std::integral I>
    wchar_t operator[](I index) const
    {
        return GetAt(checkedIndex(index));
    }
    void Append(const wchar_t* text, int length);
    void AppendChar(wchar_t ch) { m_s.push_back(ch); }
    void Preallocate(int length);
    void FreeExtra() { m_s.shrink_to_fit(); }
    static int StringLength(const wchar_t* text) noexcept;

    // Comparison: <0, 0, >0. A null pointer compares as empty text.
    int Compare(const wchar_t* text) const noexcept;
    int CompareNoCase(const wchar_t* text) const noexcept;
    int Collate(const wchar_t* text) const noexcept { return Compare(text); }
    int CollateNoCase(const wchar_t* text) const noexcept { return CompareNoCase(text); }

    // Extraction, clamped to the text.
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const wchar_t* charSet) const;
    CString SpanExcluding(const wchar_t* charSet) const;
    // Next token after `start`, skipping leading delimiters; start moves past
    // the delimiter that ends it. At the end: returns empty and sets start to -1.
    CString Tokenize(const wchar_t* delimiters, int& start) const;

    // Searching: the index found, or -1. A negative start searches from 0.
    int Find(wchar_t ch, int start = 0) const noexcept;
    int Find(const wchar_t* sub, int start = 0) const noexcept;
    int ReverseFind(wchar_t ch) const noexcept;
    int FindOneOf(const wchar_t* charSet) const noexcept;

    // Editing; each returns what the framework returns.
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(wchar_t target);
    CString& Trim(const wchar_t* targets);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t target);
    CString& TrimLeft(const wchar_t* targets);
    CString& TrimRight();
    CString& TrimRight(wchar_t target);
    CString& TrimRight(const wchar_t* targets);
    int Replace(wchar_t oldCh, wchar_t newCh);                 // count replaced
    int Replace(const wchar_t* oldText, const wchar_t* newText); // count replaced
    int Remove(wchar_t ch);                                     // count removed
    int Insert(int index, wchar_t ch);                          // new length
    int Insert(int index, const wchar_t* text);                 // new length
    int Delete(int index, int count = 1);                       // new length
    void Truncate(int length);
    void SetString(const wchar_t* text);
    void SetString(const wchar_t* text, int length);

    // Direct buffer access: GetBuffer returns room for at least minLength
    // characters plus a terminator, holding the current text. After writing,
    // ReleaseBuffer(-1) takes the text up to the first zero (within the
    // buffer), ReleaseBuffer(n) takes n characters (clamped to the buffer).
    wchar_t* GetBuffer();
    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }

    // Formatting (rules in platform/numbers.h). The format may be this
    // string itself or an argument may be this string.
    template <class... Args>
    void Format(const wchar_t* format, const Args&... args)
    {
        const platform::FormatArg list[] = {platform::makeFormatArg(args)..., platform::FormatArg{}};
        formatTyped(false, format, list, sizeof...(Args));
    }
    template <class... Args>
    void Format(UINT formatId, const Args&... args)
    {
        CString format;
        format.LoadString(formatId);
        Format(format.GetString(), args...);
    }
    template <class... Args>
    void AppendFormat(const wchar_t* format, const Args&... args)
    {
        const platform::FormatArg list[] = {platform::makeFormatArg(args)..., platform::FormatArg{}};
        formatTyped(true, format, list, sizeof...(Args));
    }
    template <class... Args>
    void AppendFormat(UINT formatId, const Args&... args)
    {
        CString format;
        format.LoadString(formatId);
        AppendFormat(format.GetString(), args...);
    }
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormatV(const wchar_t* format, va_list args);

    // String resources (see platform::setStringResource). False and empty
    // when the id has no string.
    BOOL LoadString(UINT id);

    // The narrow code page is the same for "ANSI" and "OEM": nothing to do.
    void AnsiToOem() {}
    void OemToAnsi() {}

    // Conversions: CP936 (characters it lacks become '?'), UTF-8 (file
    // names), UTF-16LE bytes (files and the wire).
    std::string ToNarrow() const;
    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view utf8);
    static CString FromNarrow(std::string_view cp936);

private:
    template <std::integral I>
    static int checkedIndex(I index)
    {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0 || static_cast<long long>(index) > 0x7FFFFFFF)
                return -1;
        } else {
            if (static_cast<unsigned long long>(index) > 0x7FFFFFFFull)
                return -1;
        }
        return static_cast<int>(index);
    }
    void formatTyped(bool append, const wchar_t* format, const platform::FormatArg* args, size_t count);

    std::wstring m_s;
};

using CStringW = CString;

// Concatenation.
CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const wchar_t* b);
CString operator+(const wchar_t* a, const CString& b);
CString operator+(const CString& a, wchar_t b);
CString operator+(wchar_t a, const CString& b);
CString operator+(CString&& a, const CString& b);
CString operator+(CString&& a, const wchar_t* b);
CString operator+(CString&& a, wchar_t b);

// Ordinal comparison; a null pointer compares as empty text.
bool operator==(const CString& a, const CString& b) noexcept;
bool operator==(const CString& a, const wchar_t* b) noexcept;
bool operator==(const CString& a, wchar_t b) noexcept;
std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept;
std::strong_ordering operator<=>(const CString& a, const wchar_t* b) noexcept;

// Writes the text as UTF-8 (logs, test failure messages).
std::ostream& operator<<(std::ostream& out, const CString& s);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring_view>{}(s.View()); }
};

namespace platform {

// The string table: ids to texts, filled by the program's resources at start.
// Thread-safe.
void setStringResource(UINT id, std::wstring_view text);
std::optional<std::wstring> findStringResource(UINT id);
void clearStringResources();

} // namespace platform
