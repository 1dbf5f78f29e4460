#include "intake/dxf_lines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/numbers.h"

// ---------------------------------------------------------------------------
// CKDxfFile

bool CKDxfFile::open(const CString& path)
{
    close();
    const std::string name = CFile::SystemPath(path.GetString());
    if (name.empty())
        return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        const size_t size = static_cast<size_t>(st.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            ::madvise(mapped, size, MADV_SEQUENTIAL);
            m_pMapped = mapped;
            m_mappedSize = size;
            m_bytes = std::string_view(static_cast<const char*>(mapped), size);
            ::close(fd);
            return true;
        }
    }
    // Not mappable (an empty file, a pipe, a special file): read it whole.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            m_owned.clear();
            return false;
        }
        m_owned.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    m_bytes = m_owned;
    return true;
}

void CKDxfFile::attach(std::string_view bytes)
{
    close();
    m_bytes = bytes;
}

void CKDxfFile::releaseBefore(size_t position)
{
    // Released in steps of 4 MiB, the last megabyte before the position kept.
    constexpr size_t kStep = size_t{4} << 20;
    constexpr size_t kKeep = size_t{1} << 20;
    if (m_pMapped == nullptr || position > m_mappedSize || position < m_released + kStep + kKeep)
        return;
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t upTo = (position - kKeep) / page * page;
    if (upTo <= m_released)
        return;
    // A private read-only file mapping: the pages dropped are read from the
    // file again if the reader comes back to them.
    ::madvise(static_cast<char*>(m_pMapped) + m_released, upTo - m_released, MADV_DONTNEED);
    m_released = upTo;
}

void CKDxfFile::close()
{
    if (m_pMapped != nullptr)
        ::munmap(m_pMapped, m_mappedSize);
    m_pMapped = nullptr;
    m_mappedSize = 0;
    m_released = 0;
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_bytes = std::string_view();
}

// ---------------------------------------------------------------------------
// CKDxfLineReader

namespace {

inline bool isTrimmed(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The blanks the standard number conversions skip.
inline bool isNumberBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The blanks trimmed from a line that do not end it.
inline bool isLineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

inline bool isDigit(char c)
{
    return static_cast<unsigned>(c - '0') < 10u;
}

// The end of the line that begins at `begin`, its line feed included, or
// `end` when no line feed follows.
inline const char* lineEnd(const char* begin, const char* end)
{
    // Most lines of a drawing are a few bytes long: they are searched eight
    // bytes at a time (a byte equal to the line feed becomes a zero byte, and
    // the lowest byte flagged by the zero-byte test is the first line feed),
    // and only a longer line goes to the library search.
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    constexpr uint64_t kLineFeeds = kOnes * '\n';
    constexpr ptrdiff_t kShortLine = 32;
    const char* p = begin;
    if constexpr (std::endian::native == std::endian::little) {
        const char* stop = end - begin > kShortLine ? begin + kShortLine : end;
        while (stop - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const uint64_t x = word ^ kLineFeeds;
            const uint64_t found = (x - kOnes) & ~x & kHighs;
            if (found != 0)
                return p + (std::countr_zero(found) >> 3) + 1;
            p += 8;
        }
    }
    if (end - p <= 16) {
        for (; p < end; ++p) {
            if (*p == '\n')
                return p + 1;
        }
        return end;
    }
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
}

// Whether an odd number of line feeds lies from begin to end. Only the
// parity is needed: the lanes of 16 bytes flag their line feeds, the flags
// of all blocks are combined by exclusive or, and the lanes at the end.
inline bool oddLineFeeds(const char* begin, const char* end)
{
    using Lanes = signed char __attribute__((vector_size(16)));
    Lanes lineFeeds;
    std::memset(&lineFeeds, '\n', sizeof lineFeeds);
    Lanes odd = {};
    const char* p = begin;
    for (; end - p >= 16; p += 16) {
        Lanes bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        odd ^= bytes == lineFeeds;
    }
    int parity = 0;
    for (int i = 0; i < 16; ++i)
        parity ^= odd[i] & 1;
    for (; p < end; ++p)
        parity ^= *p == '\n' ? 1 : 0;
    return parity != 0;
}

// Where the line holding the byte at `last` starts: after the line feed
// before it, but not before `first`.
inline size_t lineStartBefore(const char* data, size_t first, size_t last)
{
    size_t i = last;
    while (i > first && data[i - 1] != '\n')
        --i;
    return i;
}

// A plain decimal number (an optional minus, digits, optionally a point and
// more digits) of at most 19 digits whose digits as a whole number are
// below 2^53, followed by anything but an exponent, a point or a
// hexadecimal mark: the digits and the point's place are then exact
// doubles, and their quotient is the correctly rounded value the standard
// conversion gives. False for every other text.
inline bool plainDecimal(const char* first, const char* last, double& value)
{
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (negative)
        ++p;
    const char* whole = p;
    uint64_t digits = 0;
    while (p < last && isDigit(*p)) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    const ptrdiff_t wholeDigits = p - whole;
    ptrdiff_t fractionDigits = 0;
    if (p < last && *p == '.') {
        const char* fraction = ++p;
        while (p < last && isDigit(*p)) {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++p;
        }
        fractionDigits = p - fraction;
        if (fractionDigits == 0)
            return false;
    }
    if (wholeDigits == 0 || wholeDigits + fractionDigits > 19 || digits > (uint64_t{1} << 53))
        return false;
    if (p < last && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || *p == '.'))
        return false;
    const double magnitude = static_cast<double>(digits) / kPow10[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

void CKDxfLineReader::attach(std::string_view bytes)
{
    m_bytes = bytes;
    m_pos = 0;
    m_code = std::string_view();
    m_value = std::string_view();
    m_iCode = NOT_A_CODE;
}

std::string_view CKDxfLineReader::nextLine()
{
    const size_t size = m_bytes.size();
    if (m_pos >= size)
        return std::string_view();
    const char* begin = m_bytes.data() + m_pos;
    const size_t length = static_cast<size_t>(lineEnd(begin, m_bytes.data() + size) - begin);
    m_pos += length;
    return std::string_view(begin, length);
}

bool CKDxfLineReader::readCode()
{
    if (atEnd()) {
        m_code = std::string_view();
        m_iCode = NOT_A_CODE;
        return false;
    }
    // The usual code line read in one pass: blanks, a plain number of at
    // most nine digits, blanks and the line feed. Anything else is read
    // as a line and then trimmed and parsed.
    const char* begin = m_bytes.data() + m_pos;
    const char* end = m_bytes.data() + m_bytes.size();
    const char* p = begin;
    while (p < end && isLineBlank(*p))
        ++p;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* digits = p;
    int value = 0;
    while (p < end && isDigit(*p) && p - digits < 9) {
        value = value * 10 + (*p - '0');
        ++p;
    }
    const bool plain = p > digits && !(*digits == '0' && (p - digits > 1 || negative));
    while (p < end && isLineBlank(*p))
        ++p;
    if (plain && (p == end || *p == '\n')) {
        const char* next = p == end ? end : p + 1;
        m_code = std::string_view(begin, static_cast<size_t>(next - begin));
        m_pos += m_code.size();
        m_iCode = negative ? -value : value;
        return true;
    }
    m_code = nextLine();
    m_iCode = parseCode(trim(m_code));
    return true;
}

bool CKDxfLineReader::readValue()
{
    if (atEnd()) {
        m_value = std::string_view();
        return false;
    }
    m_value = nextLine();
    return true;
}

bool CKDxfLineReader::skipToCodeZero(std::string_view valuePrefix)
{
    if (valuePrefix.empty()) {
        while (readGroup()) {
            if (m_iCode == 0)
                return true;
        }
        return false;
    }
    if (atEnd()) {
        m_code = std::string_view();
        m_iCode = NOT_A_CODE;
        return false;
    }
    const char* const data = m_bytes.data();
    const size_t size = m_bytes.size();
    const size_t first = m_pos; // a code line starts here
    // The lines alternate code, value from the first one: a line is a value
    // line when an odd number of line feeds lies between it and the first.
    // Only the lines that begin with the prefix are looked at, found by a
    // search of the bytes, their place in the pairing by counting line feeds.
    size_t counted = first;  // line feeds counted up to here
    bool countedOdd = false; // and whether their number is odd
    size_t from = first;
    while (from < size) {
        const size_t at = m_bytes.find(valuePrefix, from);
        if (at == std::string_view::npos)
            break;
        from = at + 1;
        if (at == first || data[at - 1] != '\n')
            continue; // not at the start of a line
        countedOdd ^= oddLineFeeds(data + counted, data + at);
        counted = at;
        if (!countedOdd)
            continue; // a code line
        const size_t codeStart = lineStartBefore(data, first, at - 1);
        const std::string_view code(data + codeStart, at - codeStart);
        if (parseCode(trim(code)) != 0)
            continue;
        m_code = code;
        m_iCode = 0;
        m_value = std::string_view(data + at, static_cast<size_t>(lineEnd(data + at, data + size) - (data + at)));
        m_pos = at + m_value.size();
        return true;
    }
    // No such group: everything is read, as by groups to the end of the
    // file. The last value line is kept, none when the last line is a code.
    countedOdd ^= oddLineFeeds(data + counted, data + size);
    const bool endsWithLineFeed = data[size - 1] == '\n';
    // The number of lines is the line feeds plus an unfinished last line.
    const bool lastIsValue = endsWithLineFeed ? countedOdd == false : countedOdd == true;
    if (lastIsValue) {
        const size_t lastStart = lineStartBefore(data, first, size - 1);
        m_value = std::string_view(data + lastStart, size - lastStart);
    } else {
        m_value = std::string_view();
    }
    m_pos = size;
    m_code = std::string_view();
    m_iCode = NOT_A_CODE;
    return false;
}

bool CKDxfLineReader::nextIsCode(std::string_view code) const
{
    if (atEnd())
        return false;
    const char* begin = m_bytes.data() + m_pos;
    const size_t length = static_cast<size_t>(lineEnd(begin, m_bytes.data() + m_bytes.size()) - begin);
    return trim(std::string_view(begin, length)) == code;
}

std::string_view CKDxfLineReader::trim(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::string_view CKDxfLineReader::trimRight(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && isTrimmed(s[e - 1]))
        --e;
    return s.substr(0, e);
}

int CKDxfLineReader::parseCode(std::string_view t)
{
    size_t i = 0;
    bool negative = false;
    if (!t.empty() && t[0] == '-') {
        negative = true;
        i = 1;
    }
    const size_t digits = t.size() - i;
    if (digits == 0 || digits > 9)
        return NOT_A_CODE;
    if (t[i] == '0' && (digits > 1 || negative))
        return NOT_A_CODE;
    int value = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c < '0' || c > '9')
            return NOT_A_CODE;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

double CKDxfLineReader::toDouble(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isNumberBlank(text[i]))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double plain = 0.0;
    if (plainDecimal(first, last, plain))
        return plain;
    const char* digits = first;
    if (digits < last && *digits == '+')
        ++digits;
    double value = 0.0;
    const auto result = std::from_chars(digits, last, value, std::chars_format::general);
    const bool plainNumber = result.ec == std::errc() &&
                             !(result.ptr < last && (*result.ptr == 'x' || *result.ptr == 'X'));
    if (plainNumber && !(digits != first && digits < last && *digits == '-'))
        return value;
    // Forms the fast conversion does not take (hexadecimal numbers, values out
    // of range, a sign after '+'): the C-locale conversion on a bounded copy.
    char copy[128];
    const size_t n = std::min(static_cast<size_t>(last - first), sizeof copy - 1);
    if (n > 0)
        std::memcpy(copy, first, n);
    copy[n] = 0;
    return platform::parseDouble(copy);
}

int CKDxfLineReader::toInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isNumberBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

CString CKDxfLineReader::messageText(std::string_view line)
{
    if (line.size() > MESSAGE_LINE_BYTES)
        line = line.substr(0, MESSAGE_LINE_BYTES);
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos)
        line = line.substr(0, nul);
    return CString(line.data(), static_cast<int>(line.size()));
}
