#include "intake/dxf_lines.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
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
    const void* lf = std::memchr(begin, '\n', size - m_pos);
    const size_t length = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - begin) + 1 : size - m_pos;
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
    while (!atEnd()) {
        const std::string_view code = nextLine();
        const bool hasValue = !atEnd();
        if (hasValue)
            m_value = nextLine();
        else
            m_value = std::string_view();
        if (m_value.substr(0, valuePrefix.size()) == valuePrefix && parseCode(trim(code)) == 0) {
            m_code = code;
            m_iCode = 0;
            return true;
        }
    }
    // As a failed readGroup leaves them: no code line, the last value kept.
    m_code = std::string_view();
    m_iCode = NOT_A_CODE;
    return false;
}

bool CKDxfLineReader::nextIsCode(std::string_view code) const
{
    if (atEnd())
        return false;
    const char* begin = m_bytes.data() + m_pos;
    const size_t left = m_bytes.size() - m_pos;
    const void* lf = std::memchr(begin, '\n', left);
    const size_t length = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - begin) + 1 : left;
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
