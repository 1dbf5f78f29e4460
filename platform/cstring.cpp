// CString: construction, editing, searching and formatting of wide text.
#include "platform/cstring.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace {

// Implements a wide string class on top of one std::wstring, m_s, plus a process-wide table of
// numbered texts. Narrow input is converted to wide text on the way in, so the editing and
// searching methods work on wide characters alone. Null text pointers are mostly treated as empty
// text, and ranges are mostly clamped rather than rejected; GetAt and SetAt throw instead.
// Formatting builds its result in a separate string before touching m_s. LoadString copies a text
// out of the table, which a reader-writer lock guards, and GetBuffer must be followed by
// ReleaseBuffer when the caller changes the text's length.
const wchar_t* orEmpty(const wchar_t* s) { return s != nullptr ? s : L""; }

bool isWhiteSpace(wchar_t c)
{
    uint32_t u = static_cast<uint32_t>(c);
    // Up to the space character only tab through carriage return (0x09 to 0x0D) and the space
    // itself count; other control characters don't.
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    // Nothing from 0x21 to 0x84 is white space, so ordinary ASCII text leaves here before the
    // longer list.
    if (u < 0x85)
        return false;
    return u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202F || u == 0x205F || u == 0x3000;
}

wchar_t asciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Clamps a [first, first+count) range to a text of `length` characters.
void clampRange(int length, int& first, int& count)
{
    // A negative start moves to 0 without shortening the count, so first -2 with count 3 selects
    // the first three characters.
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    if (first > length) {
        first = length;
        count = 0;
    }
    // The sum is taken in 64 bits because first + count can overflow an int when a caller passes a
    // huge count to mean the rest.
    if (static_cast<long long>(first) + count > length)
        count = length - first;
}

// The mutex guards texts: lookups share it, while setting and clearing take it exclusively.
struct StringTable {
    std::shared_mutex mutex;
    std::unordered_map<UINT, std::wstring> texts;
};

StringTable& stringTable()
{
    // Built on first use, so the table is ready even for callers that run during static
    // initialisation, and C++ makes that first construction thread-safe.
    static StringTable table;
    return table;
}

} // namespace

CString::CString(const wchar_t* text) : m_s(orEmpty(text)) {}

CString::CString(const wchar_t* text, int length)
{
    // Exactly length characters are copied, embedded nulls included, so the caller must have that
    // many readable. A null pointer or a length of zero or less leaves the string empty.
    if (text != nullptr && length > 0)
        m_s.assign(text, static_cast<size_t>(length));
}

CString::CString(const char* text)
{
    if (text != nullptr)
        m_s = platform::fromNarrow(text);
}

CString::CString(const char* text, int length)
{
    if (text != nullptr && length > 0)
        m_s = platform::fromNarrow(std::string_view(text, static_cast<size_t>(length)));
}

CString::CString(const unsigned char* text) : CString(reinterpret_cast<const char*>(text)) {}

CString::CString(wchar_t ch, int repeat)
{
    if (repeat > 0)
        m_s.assign(static_cast<size_t>(repeat), ch);
}

CString::CString(std::wstring_view text) : m_s(text) {}

CString::CString(std::wstring&& text) noexcept : m_s(std::move(text)) {}

CString& CString::operator=(const wchar_t* text)
{
    // SetString accepts null and also text that points into this same string.
    SetString(text);
    return *this;
}

CString& CString::operator=(const char* text)
{
    *this = CString(text);
    return *this;
}

CString& CString::operator=(const unsigned char* text)
{
    *this = CString(text);
    return *this;
}

CString& CString::operator=(wchar_t ch)
{
    m_s.assign(1, ch);
    return *this;
}

CString& CString::operator=(char ch)
{
    m_s = platform::fromNarrow(std::string_view(&ch, 1));
    return *this;
}

CString& CString::operator+=(const CString& text)
{
    m_s += text.m_s;
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    // The text may lie inside this string: append from a copy of its span.
    if (text != nullptr)
        m_s.append(std::wstring(text));
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text != nullptr)
        m_s += platform::fromNarrow(text);
    return *this;
}

CString& CString::operator+=(wchar_t ch)
{
    m_s.push_back(ch);
    return *this;
}

CString& CString::operator+=(char ch)
{
    // The byte is converted on its own, so the two halves of a double-byte character appended in
    // separate calls aren't joined.
    m_s += platform::fromNarrow(std::string_view(&ch, 1));
    return *this;
}

wchar_t CString::GetAt(int index) const
{
    // An index equal to the length is allowed and reads the terminating null; SetAt refuses it,
    // since the terminator must not be overwritten.
    if (index < 0 || index > GetLength())
        throw std::out_of_range("CString::GetAt: index out of range");
    return m_s.c_str()[index];
}

void CString::SetAt(int index, wchar_t ch)
{
    if (index < 0 || index >= GetLength())
        throw std::out_of_range("CString::SetAt: index out of range");
    m_s[static_cast<size_t>(index)] = ch;
}

void CString::Append(const wchar_t* text, int length)
{
    if (text != nullptr && length > 0)
        m_s.append(std::wstring(text, static_cast<size_t>(length)));
}

void CString::Preallocate(int length)
{
    // Only capacity is reserved; the length and text stay as they are.
    if (length > 0)
        m_s.reserve(static_cast<size_t>(length));
}

int CString::StringLength(const wchar_t* text) noexcept
{
    return text != nullptr ? static_cast<int>(std::wcslen(text)) : 0;
}

int CString::Compare(const wchar_t* text) const noexcept
{
    // wcscmp stops at the first null, so text after an embedded null takes no part. The result is
    // reduced to -1, 0 or 1.
    return sign(std::wcscmp(m_s.c_str(), orEmpty(text)));
}

int CString::CompareNoCase(const wchar_t* text) const noexcept
{
    const wchar_t* a = m_s.c_str();
    const wchar_t* b = orEmpty(text);
    // Only A to Z are folded, so accented letters differ by case. The loop needs no length check:
    // a shorter string's terminator either differs from the other character or ends both. "Abc"
    // against "abD" differs at c and d and gives -1.
    for (;; ++a, ++b) {
        uint32_t ca = static_cast<uint32_t>(asciiLower(*a));
        uint32_t cb = static_cast<uint32_t>(asciiLower(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

CString CString::Mid(int first) const
{
    // The full length is too large a count for any first above 0, and the clamping in the other
    // overload cuts it to what remains.
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    // On "hello", first 3 with count 10 becomes count 2 and gives "lo"; a first past the end gives
    // an empty string. After this, substr can't throw for its position.
    clampRange(GetLength(), first, count);
    if (first == 0 && count == GetLength())
        return *this;
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const
{
    return Mid(0, count);
}

CString CString::Right(int count) const
{
    if (count < 0)
        count = 0;
    if (count >= GetLength())
        return *this;
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const wchar_t* charSet) const
{
    // A null or empty set matches no character, so the result is empty; in SpanExcluding the same
    // set stops nothing and the text up to the first null is returned.
    return Left(static_cast<int>(std::wcsspn(m_s.c_str(), orEmpty(charSet))));
}

CString CString::SpanExcluding(const wchar_t* charSet) const
{
    return Left(static_cast<int>(std::wcscspn(m_s.c_str(), orEmpty(charSet))));
}

CString CString::Tokenize(const wchar_t* delimiters, int& start) const
{
    // start is the caller's cursor: begin at 0 and repeat until it comes back as -1. With "a,,b"
    // and a comma, the calls return "a" (start 2), then "b" (start 5), then an empty string with
    // start -1. Runs of delimiters are skipped, so empty tokens are not reported.
    const int length = GetLength();
    if (start < 0 || start >= length) {
        start = -1;
        return CString();
    }
    if (delimiters == nullptr || *delimiters == 0) {
        // No delimiters: the rest is one token, and the next call ends.
        CString token = Mid(start);
        start = length + 1;
        return token;
    }
    size_t pos = m_s.find_first_not_of(delimiters, static_cast<size_t>(start));
    if (pos == std::wstring::npos) {
        start = -1;
        return CString();
    }
    size_t end = m_s.find_first_of(delimiters, pos);
    if (end == std::wstring::npos)
        end = m_s.size();
    // Steps over the delimiter that ended the token. At the end of the text this lands past the
    // length, and the next call finishes.
    start = static_cast<int>(end) + 1;
    return CString(m_s.substr(pos, end - pos));
}

int CString::Find(wchar_t ch, int start) const noexcept
{
    if (start < 0)
        start = 0;
    if (start >= GetLength())
        return -1;
    size_t pos = m_s.find(ch, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t* sub, int start) const noexcept
{
    if (sub == nullptr)
        return -1;
    if (start < 0)
        start = 0;
    // A start equal to the length is let through, unlike in the character search, because an empty
    // sub still matches there.
    if (start > GetLength())
        return -1;
    size_t pos = m_s.find(sub, static_cast<size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const noexcept
{
    size_t pos = m_s.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const wchar_t* charSet) const noexcept
{
    if (charSet == nullptr || *charSet == 0)
        return -1;
    size_t pos = m_s.find_first_of(charSet);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString& CString::MakeUpper()
{
    // Changes ASCII letters only, independent of locale, and never alters the length.
    for (auto& c : m_s)
        c = asciiUpper(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_s)
        c = asciiLower(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::Trim()
{
    // The right end goes first, so the erase at the front has fewer characters to shift.
    return TrimRight().TrimLeft();
}

CString& CString::Trim(wchar_t target)
{
    return TrimRight(target).TrimLeft(target);
}

CString& CString::Trim(const wchar_t* targets)
{
    return TrimRight(targets).TrimLeft(targets);
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && isWhiteSpace(m_s[i]))
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(wchar_t target)
{
    size_t i = 0;
    while (i < m_s.size() && m_s[i] == target)
        ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const wchar_t* targets)
{
    if (targets == nullptr || *targets == 0)
        return *this;
    size_t pos = m_s.find_first_not_of(targets);
    // When every character is a target nothing is found, and the whole text is erased.
    m_s.erase(0, pos == std::wstring::npos ? m_s.size() : pos);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && isWhiteSpace(m_s[n - 1]))
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(wchar_t target)
{
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == target)
        --n;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* targets)
{
    if (targets == nullptr || *targets == 0)
        return *this;
    size_t pos = m_s.find_last_not_of(targets);
    // pos is the last character to keep, hence the + 1: "ab--" trimmed of "-" finds 1 and keeps 2
    // characters.
    m_s.resize(pos == std::wstring::npos ? 0 : pos + 1);
    return *this;
}

int CString::Replace(wchar_t oldCh, wchar_t newCh)
{
    // Equal characters report 0 replacements even if the character occurs.
    if (oldCh == newCh)
        return 0;
    int count = 0;
    for (auto& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText)
{
    // An empty search text would match without advancing, and the loop below would never end.
    if (oldText == nullptr || *oldText == 0)
        return 0;
    const std::wstring from(oldText);
    const std::wstring to(orEmpty(newText));
    size_t pos = m_s.find(from);
    if (pos == std::wstring::npos)
        return 0;
    // One pass into a new string: linear however many matches there are.
    std::wstring result;
    result.reserve(m_s.size());
    size_t done = 0;
    int count = 0;
    while (pos != std::wstring::npos) {
        result.append(m_s, done, pos - done);
        result += to;
        // The search resumes after the match in the old text, so replacements are not scanned
        // again: "aaaa" with "aa" replaced by "a" becomes "aa" and returns 2.
        done = pos + from.size();
        ++count;
        pos = m_s.find(from, done);
    }
    result.append(m_s, done, std::wstring::npos);
    m_s.swap(result);
    return count;
}

int CString::Remove(wchar_t ch)
{
    auto it = std::remove(m_s.begin(), m_s.end(), ch);
    // std::remove only moves the kept characters forward; the leftover tail gives the count, which
    // must be taken before the erase invalidates the iterator.
    int count = static_cast<int>(m_s.end() - it);
    m_s.erase(it, m_s.end());
    return count;
}

int CString::Insert(int index, wchar_t ch)
{
    // A negative index inserts at the front and one past the end appends.
    index = std::clamp(index, 0, GetLength());
    m_s.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text != nullptr)
        m_s.insert(static_cast<size_t>(index), std::wstring(text));
    return GetLength();
}

int CString::Delete(int index, int count)
{
    if (index < 0)
        index = 0;
    // The count is limited to what follows index, so deleting 10 characters at 3 from "hello"
    // leaves "hel".
    if (count > 0 && index < GetLength())
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

void CString::Truncate(int length)
{
    if (length < 0)
        length = 0;
    if (length < GetLength())
        m_s.resize(static_cast<size_t>(length));
}

void CString::SetString(const wchar_t* text)
{
    if (text == nullptr)
        m_s.clear();
    else
        m_s.assign(std::wstring(text)); // text may lie inside this string
}

void CString::SetString(const wchar_t* text, int length)
{
    if (text == nullptr || length <= 0)
        m_s.clear();
    else
        m_s.assign(std::wstring(text, static_cast<size_t>(length)));
}

wchar_t* CString::GetBuffer()
{
    return m_s.data();
}

wchar_t* CString::GetBuffer(int minLength)
{
    // Grows the text with nulls so that minLength characters are writable, but never shortens it.
    // The length includes that padding until ReleaseBuffer trims it.
    if (minLength > GetLength())
        m_s.resize(static_cast<size_t>(minLength), L'\0');
    return m_s.data();
}

wchar_t* CString::GetBufferSetLength(int length)
{
    m_s.resize(static_cast<size_t>(std::max(length, 0)), L'\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    size_t n;
    // With -1 the text ends at the first null, searched for within the current length only. After
    // GetBuffer(10) on an empty string and writing "abc", n is 3. Other values are clamped, so
    // this can't lengthen the text.
    if (newLength == -1)
        n = wcsnlen(m_s.data(), m_s.size());
    else
        n = static_cast<size_t>(std::clamp(newLength, 0, GetLength()));
    m_s.resize(n);
}

void CString::formatTyped(bool append, const wchar_t* format, const platform::FormatArg* args, size_t count)
{
    // Formatted into a new string first: the format or an argument may be
    // this string's own text.
    std::wstring out;
    platform::formatArgsTo(out, format, args, count);
    if (append)
        m_s += out;
    else
        m_s.swap(out);
}

void CString::FormatV(const wchar_t* format, va_list args)
{
    std::wstring out;
    // m_s changes only after formatting has finished, so arguments may point into it and an
    // exception leaves it as it was.
    platform::vformatTo(out, format, args);
    m_s.swap(out);
}

void CString::AppendFormatV(const wchar_t* format, va_list args)
{
    std::wstring out;
    platform::vformatTo(out, format, args);
    m_s += out;
}

BOOL CString::LoadString(UINT id)
{
    // The lookup hands back its own copy, which can be moved from without disturbing the table. An
    // unknown id also clears any earlier text.
    std::optional<std::wstring> text = platform::findStringResource(id);
    if (!text) {
        m_s.clear();
        return FALSE;
    }
    m_s = std::move(*text);
    return TRUE;
}

std::string CString::ToNarrow() const
{
    return platform::toNarrow(m_s);
}

std::string CString::ToUtf8() const
{
    return platform::toUtf8(m_s);
}

CString CString::FromUtf8(std::string_view utf8)
{
    return CString(platform::fromUtf8(utf8));
}

CString CString::FromNarrow(std::string_view cp936)
{
    return CString(platform::fromNarrow(cp936));
}

CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const wchar_t* b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const wchar_t* a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, wchar_t b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(wchar_t a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

CString operator+(CString&& a, const CString& b)
{
    // Extends the temporary's own storage and moves it out, so a chain such as a + b + c keeps
    // growing one string instead of copying it at each step.
    a += b;
    return std::move(a);
}

CString operator+(CString&& a, const wchar_t* b)
{
    a += b;
    return std::move(a);
}

CString operator+(CString&& a, wchar_t b)
{
    a += b;
    return std::move(a);
}

bool operator==(const CString& a, const CString& b) noexcept
{
    return a.View() == b.View();
}

bool operator==(const CString& a, const wchar_t* b) noexcept
{
    // A null pointer compares equal to an empty string.
    return a.View() == std::wstring_view(orEmpty(b));
}

bool operator==(const CString& a, wchar_t b) noexcept
{
    // The length is tested first so that an empty string's first character is not read.
    return a.GetLength() == 1 && a.View()[0] == b;
}

std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept
{
    return a.View() <=> b.View();
}

std::strong_ordering operator<=>(const CString& a, const wchar_t* b) noexcept
{
    return a.View() <=> std::wstring_view(orEmpty(b));
}

std::ostream& operator<<(std::ostream& out, const CString& s)
{
    // Narrow streams receive the text as UTF-8, whatever encoding ToNarrow uses.
    return out << s.ToUtf8();
}

namespace platform {

void setStringResource(UINT id, std::wstring_view text)
{
    StringTable& t = stringTable();
    std::unique_lock lock(t.mutex);
    // An id that is already present has its text replaced.
    t.texts[id] = std::wstring(text);
}

std::optional<std::wstring> findStringResource(UINT id)
{
    StringTable& t = stringTable();
    std::shared_lock lock(t.mutex);
    auto it = t.texts.find(id);
    if (it == t.texts.end())
        return std::nullopt;
    // The text is copied while the lock is still held, so a later set or clear can't affect what
    // the caller received.
    return it->second;
}

void clearStringResources()
{
    StringTable& t = stringTable();
    std::unique_lock lock(t.mutex);
    t.texts.clear();
}

} // namespace platform
