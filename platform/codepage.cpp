// Code page conversions: CP936 (and other numbered code pages) through iconv,
// UTF-8 and UTF-16 by hand. Every conversion is one pass over its input.
#include "platform/codepage.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace {

// Converts text between narrow code pages, UTF-8, UTF-16 and wide strings, replacing what cannot
// be converted instead of stopping. The two Windows-style functions check their arguments, let
// resolveCodePage choose between the hand-written UTF-8 code and iconv, convert into a temporary
// string and copy it out only if it fits. The platform functions call the same converters directly
// and return strings. Descriptors for iconv come from a cache per thread and are reset before each
// use. The converters only ever set their invalid or lossy flag, so callers must start it at
// false.
constexpr wchar_t kReplacement = 0xFFFD;
constexpr const char* kWideCharset = "WCHAR_T";
constexpr const char* kNarrowCharset = "CP936";

// iconv descriptors opened by this thread, kept until the thread ends (an
// open costs far more than a conversion).
class IconvCache {
public:
    // Runs at thread exit and is the one place where descriptors are closed.
    ~IconvCache()
    {
        for (auto& e : m_entries)
            iconv_close(e.cd);
    }
    // Null when iconv knows no such conversion.
    iconv_t* get(const std::string& to, const std::string& from)
    {
        // A linear search keyed on both names, because a descriptor converts in one direction
        // only. The returned pointer points into the vector, so it holds only until a later call
        // adds an entry.
        for (auto& e : m_entries)
            if (e.to == to && e.from == from)
                return &e.cd;
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        // iconv_open reports failure as (iconv_t)-1, not null. Failures are not cached, so an
        // unknown charset is tried again on each call.
        if (cd == reinterpret_cast<iconv_t>(-1))
            return nullptr;
        m_entries.push_back({to, from, cd});
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return &m_entries.back().cd;
    }

private:
    // The cache owns cd, not the entry: entries are copied or moved as the vector grows, so a
    // destructor here that closed cd would close descriptors still in use.
    struct Entry {
        std::string to;
        std::string from;
        iconv_t cd;
    };
    std::vector<Entry> m_entries;
};

IconvCache& iconvCache()
{
    // One cache per thread, because a descriptor carries conversion state and must not be used by
    // two threads at once; this also makes a lock unnecessary.
    thread_local IconvCache cache;
    return cache;
}

bool isAscii(std::string_view s)
{
    // Reading as unsigned char matters: where char is signed, bytes from 0x80 up would be negative
    // and pass the test.
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

bool isAscii(std::wstring_view s)
{
    for (wchar_t c : s)
        if (static_cast<uint32_t>(c) >= 0x80)
            return false;
    return true;
}

// Narrow bytes in `charset` to wide; an invalid byte (or an incomplete
// sequence at the end) becomes U+FFFD per byte. False when iconv lacks the
// charset.
bool decodeWithIconv(const std::string& charset, std::string_view in, std::wstring& out, bool& invalid)
{
    // ASCII bytes mean the same in CP936, so plain text skips iconv altogether. Empty input counts
    // as ASCII and gives an empty result.
    if (charset == kNarrowCharset && isAscii(in)) {
        out.assign(in.begin(), in.end());
        return true;
    }
    iconv_t* cd = iconvCache().get(kWideCharset, charset);
    if (cd == nullptr)
        return false;
    // The descriptor is shared by successive conversions, so state left by an earlier one is
    // dropped first.
    iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    out.reserve(in.size());
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    wchar_t chunk[1024];
    while (inLeft > 0) {
        char* outp = reinterpret_cast<char*>(chunk);
        // iconv counts bytes, not characters, on both sides.
        size_t outLeft = sizeof chunk;
        size_t r = iconv(*cd, &inp, &inLeft, &outp, &outLeft);
        // Keeps what was converted before looking at the result, since iconv may have produced
        // characters before it stopped with an error. The pointer difference counts whole wchar_t.
        out.append(chunk, static_cast<size_t>(reinterpret_cast<wchar_t*>(outp) - chunk));
        if (r != static_cast<size_t>(-1))
            continue;
        // Only the chunk is full; inp and inLeft have already moved past the converted part, so
        // the next round goes on from there.
        if (errno == E2BIG)
            continue;
        invalid = true;
        if (errno == EILSEQ) {
            out.push_back(kReplacement);
            // iconv leaves inp at the start of the bad sequence. Skipping a single byte lets the
            // next one be tried as a fresh start, so an ASCII character after a bad byte survives.
            ++inp;
            --inLeft;
            iconv(*cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            // Incomplete sequence at the end of the input (or an iconv fault).
            out.append(inLeft, kReplacement);
            break;
        }
    }
    return true;
}

// Wide to narrow bytes in `charset`; a character the charset lacks becomes
// `fallback`. False when iconv lacks the charset.
bool encodeWithIconv(const std::string& charset, std::wstring_view in, std::string_view fallback, std::string& out,
                     bool& lossy)
{
    if (charset == kNarrowCharset && isAscii(in)) {
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = static_cast<char>(in[i]);
        return true;
    }
    iconv_t* cd = iconvCache().get(charset, kWideCharset);
    if (cd == nullptr)
        return false;
    iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    // Two bytes per character is the most CP936 needs; for charsets with longer sequences this is
    // only a first guess and the string grows.
    out.reserve(in.size() * 2);
    char* inp = reinterpret_cast<char*>(const_cast<wchar_t*>(in.data()));
    size_t inLeft = in.size() * sizeof(wchar_t);
    char chunk[4096];
    while (inLeft > 0) {
        char* outp = chunk;
        size_t outLeft = sizeof chunk;
        size_t r = iconv(*cd, &inp, &inLeft, &outp, &outLeft);
        out.append(chunk, static_cast<size_t>(outp - chunk));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        lossy = true;
        // inLeft is in bytes, so a whole wchar_t must remain before one is skipped. Exactly one
        // input character is replaced by one fallback, which may itself be two bytes long.
        if (errno == EILSEQ && inLeft >= sizeof(wchar_t)) {
            out.append(fallback);
            inp += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
            iconv(*cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(fallback);
            break;
        }
    }
    // Flush any shift state (stateful charsets).
    char* outp = chunk;
    size_t outLeft = sizeof chunk;
    iconv(*cd, nullptr, nullptr, &outp, &outLeft);
    out.append(chunk, static_cast<size_t>(outp - chunk));
    return true;
}

// UTF-8 decoding; each maximal invalid subsequence becomes one U+FFFD.
void decodeUtf8(std::string_view in, std::wstring& out, bool& invalid)
{
    out.clear();
    // No input byte yields more than one wide character, so this is enough for the whole result.
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(static_cast<wchar_t>(b));
            ++i;
            continue;
        }
        int need = 0;
        uint32_t cp = 0;
        // The range allowed for the next continuation byte. Some lead bytes narrow it for the
        // first one: E0 and F0 to refuse overlong forms, ED to refuse surrogates, F4 to refuse
        // values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms; they end up in the
        // last branch with stray continuation bytes and F5 to FF.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            out.push_back(kReplacement);
            invalid = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            // The offending byte is not consumed, so decoding resumes at it: E2 82 41 gives one
            // U+FFFD and then "A". With F0 80 80 the narrowed range already fails at the second
            // byte, and each of the three bytes gives its own U+FFFD.
            if (j >= n || s[j] < lo || s[j] > hi) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
            // Only the first continuation byte has a special range; later ones take the full 80 to
            // BF.
            lo = 0x80;
            hi = 0xBF;
        }
        if (!ok) {
            out.push_back(kReplacement);
            invalid = true;
            i = j;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i = j;
    }
}

// Surrogates are code points but not characters, so they may not appear in UTF-8 or stand alone in
// UTF-16. Negative wchar_t values, cast to uint32_t by the callers, fail the upper limit.
bool isScalarValue(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

void encodeUtf8(std::wstring_view in, std::string& out, bool& invalid)
{
    out.clear();
    out.reserve(in.size());
    for (wchar_t wc : in) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (!isScalarValue(cp)) {
            invalid = true;
            // The replacement is encoded like any other character below, as three bytes.
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Example: U+20AC gives E2 (0xE0 | 2), 82 (0x80 | 2) and AC (0x80 | 0x2C).
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

enum class PageKind { Utf8, Iconv };

// The iconv charset of a Windows code page number.
PageKind resolveCodePage(UINT codePage, std::string& charset)
{
    switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_MACCP:
    case CP_THREAD_ACP:
    case CP_GBK:
        charset = kNarrowCharset;
        return PageKind::Iconv;
    case CP_UTF8:
        return PageKind::Utf8;
    case 20127:
        charset = "ASCII";
        return PageKind::Iconv;
    case 20936:
        charset = "GB2312";
        return PageKind::Iconv;
    case 54936:
        charset = "GB18030";
        return PageKind::Iconv;
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28599) {
        // Example: 28592 becomes "ISO-8859-2".
        charset = "ISO-8859-" + std::to_string(codePage - 28590);
        return PageKind::Iconv;
    }
    // Not checked here: an unknown number gives a name that iconv_open refuses, and the public
    // functions then return 0.
    charset = "CP" + std::to_string(codePage);
    return PageKind::Iconv;
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, wchar_t* dst, int dstChars)
{
    if (src == nullptr || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dstChars > 0 && dst == nullptr))
        return 0;
    // With -1 the terminator is part of the input, so an empty string converts to one character.
    // With an explicit length no terminator is added to the output.
    size_t n = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
    std::string_view in(src, n);
    std::wstring out;
    bool invalid = false;
    std::string charset;
    switch (resolveCodePage(codePage, charset)) {
    case PageKind::Utf8:
        decodeUtf8(in, out, invalid);
        break;
    case PageKind::Iconv:
        if (!decodeWithIconv(charset, in, out, invalid))
            return 0;
        break;
    }
    if (invalid && (flags & MB_ERR_INVALID_CHARS) != 0)
        return 0;
    if (out.size() > static_cast<size_t>(INT_MAX))
        return 0;
    int needed = static_cast<int>(out.size());
    // Tested after the conversion, so a size query fails on invalid input under
    // MB_ERR_INVALID_CHARS just as the real call does.
    if (dstChars == 0)
        return needed;
    if (needed > dstChars)
        return 0;
    std::memcpy(dst, out.data(), out.size() * sizeof(wchar_t));
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcChars, char* dst, int dstBytes,
                        const char* defaultChar, BOOL* usedDefaultChar)
{
    if (src == nullptr || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dstBytes > 0 && dst == nullptr))
        return 0;
    size_t n = srcChars == -1 ? std::wcslen(src) + 1 : static_cast<size_t>(srcChars);
    std::wstring_view in(src, n);
    std::string out;
    bool lossy = false;
    std::string charset;
    switch (resolveCodePage(codePage, charset)) {
    case PageKind::Utf8:
        // Refused even for text that would convert without loss.
        if (defaultChar != nullptr || usedDefaultChar != nullptr)
            return 0;
        encodeUtf8(in, out, lossy);
        if (lossy && (flags & WC_ERR_INVALID_CHARS) != 0)
            return 0;
        break;
    case PageKind::Iconv: {
        std::string fallback = "?";
        if (defaultChar != nullptr && defaultChar[0] != '\0') {
            // A default character that starts with a CP936 lead byte is taken with its trail byte,
            // so that a double-byte character is not cut in half. Anything after that first
            // character is ignored.
            size_t len = platform::isNarrowLeadByte(static_cast<unsigned char>(defaultChar[0])) && defaultChar[1] != '\0'
                             ? 2
                             : 1;
            fallback.assign(defaultChar, len);
        }
        if (!encodeWithIconv(charset, in, fallback, out, lossy))
            return 0;
        // Set before the size checks, so a size query or a too-small buffer also reports it; an
        // unknown code page leaves it untouched.
        if (usedDefaultChar != nullptr)
            *usedDefaultChar = lossy ? TRUE : FALSE;
        break;
    }
    }
    if (out.size() > static_cast<size_t>(INT_MAX))
        return 0;
    int needed = static_cast<int>(out.size());
    if (dstBytes == 0)
        return needed;
    if (needed > dstBytes)
        return 0;
    std::memcpy(dst, out.data(), out.size());
    return needed;
}

namespace platform {

std::wstring fromNarrow(std::string_view cp936)
{
    std::wstring out;
    bool invalid = false;
    if (!decodeWithIconv(kNarrowCharset, cp936, out, invalid)) {
        // iconv without CP936 (a broken installation): keep ASCII, mark the rest.
        out.clear();
        for (unsigned char c : cp936)
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : kReplacement);
    }
    return out;
}

std::string toNarrow(std::wstring_view wide, bool& lossy)
{
    std::string out;
    // encodeWithIconv never clears the flag, so an old value of the caller's would otherwise
    // remain.
    lossy = false;
    if (!encodeWithIconv(kNarrowCharset, wide, "?", out, lossy)) {
        out.clear();
        for (wchar_t c : wide) {
            bool ascii = static_cast<uint32_t>(c) < 0x80;
            lossy = lossy || !ascii;
            out.push_back(ascii ? static_cast<char>(c) : '?');
        }
    }
    return out;
}

std::string toNarrow(std::wstring_view wide)
{
    bool lossy = false;
    return toNarrow(wide, lossy);
}

std::wstring fromUtf8(std::string_view utf8)
{
    std::wstring out;
    bool invalid = false;
    decodeUtf8(utf8, out, invalid);
    return out;
}

std::string toUtf8(std::wstring_view wide)
{
    std::string out;
    bool invalid = false;
    encodeUtf8(wide, out, invalid);
    return out;
}

std::u16string toUtf16(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t cp = static_cast<uint32_t>(wc);
        if (!isScalarValue(cp))
            cp = kReplacement;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // Example: U+1F600 minus 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low
            // ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        }
    }
    return out;
}

std::wstring fromUtf16(std::u16string_view units)
{
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // A high surrogate counts only with a low one right after it, and the length test keeps
        // the look-ahead inside the input. Otherwise only the single unit is replaced, so the unit
        // after it is still read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
            out.push_back(static_cast<wchar_t>(cp));
            // Steps over the low surrogate, which the loop would otherwise report as a lone one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(kReplacement);
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::string toUtf16le(std::wstring_view wide)
{
    std::u16string units = toUtf16(wide);
    std::string out(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // Bytes are split by hand, low one first, so the result does not depend on the machine's
        // byte order: U+4E2D gives 2D 4E. No byte order mark is added.
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return out;
}

std::wstring fromUtf16le(std::string_view bytes)
{
    // The division drops an odd last byte. A leading byte order mark is not removed and comes out
    // as U+FEFF.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return fromUtf16(units);
}

size_t narrowPrefixBytes(std::string_view cp936, size_t maxBytes)
{
    size_t limit = cp936.size() < maxBytes ? cp936.size() : maxBytes;
    // Must walk from the start: trail bytes overlap the lead byte range, so a byte near the limit
    // cannot be classified by itself. Example: "A" followed by D6 D0 with maxBytes 2 stops at 1,
    // since the pair would end at 3.
    size_t i = 0;
    while (i < limit) {
        // A lead byte that is the last byte of the whole text has no trail byte to wait for and
        // counts as one.
        size_t len = isNarrowLeadByte(static_cast<unsigned char>(cp936[i])) && i + 1 < cp936.size() ? 2 : 1;
        if (i + len > limit)
            break;
        i += len;
    }
    return i;
}

} // namespace platform
