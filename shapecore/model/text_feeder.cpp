#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/archive.h"

// ------------------------------------------------------------ IKTextFeeder

bool IKTextFeeder::write(const char* text)
{
    if (text == nullptr)
        return true;
    return write(text, static_cast<int>(std::strlen(text)));
}

namespace {

thread_local std::string t_lineBuffer;

// A formatted line is built in a buffer the thread keeps, taken while the
// line is built (a line formatted inside a feeder's write gets a buffer of
// its own), so formatting many lines allocates nothing.
class KeptBuffer {
public:
    KeptBuffer()
    {
        m_text.swap(t_lineBuffer);
        m_text.clear();
    }
    ~KeptBuffer()
    {
        if (m_text.capacity() > t_lineBuffer.capacity() && m_text.capacity() <= 4096)
            m_text.swap(t_lineBuffer);
    }
    KeptBuffer(const KeptBuffer&) = delete;
    KeptBuffer& operator=(const KeptBuffer&) = delete;
    std::string& text() { return m_text; }

private:
    std::string m_text;
};

} // namespace

namespace {

// The largest magnitude of the sign whose "%f" text fits a word: a little
// below 1e248, or above -1e247 (the minus sign takes a character).
double largestFitting(double sign)
{
    double v = sign > 0 ? 1e248 : -1e247;
    while (platform::format("%f", v).size() > kTextFormWordLimit)
        v = std::nextafter(v, 0.0);
    return v;
}

} // namespace

double textFormNumber(double value)
{
    // Below 1e246 every "%f" text fits; the limits are only worked out for
    // the rare value beyond.
    if (!(std::fabs(value) >= 1e246))
        return value;
    static const double largest = largestFitting(1.0);
    static const double lowest = largestFitting(-1.0);
    return value > largest ? largest : (value < lowest ? lowest : value);
}

bool IKTextFeeder::writeFormatArgs(const char* format, const platform::FormatArg* args, size_t count)
{
    KeptBuffer line;
    // Numbers too long for a word are written as textFormNumber has them.
    std::vector<platform::FormatArg> kept;
    for (size_t i = 0; i < count; ++i) {
        if (args[i].kind != platform::FormatArg::Kind::Double || !(std::fabs(args[i].d) >= 1e246))
            continue;
        kept.assign(args, args + count);
        for (platform::FormatArg& a : kept)
            if (a.kind == platform::FormatArg::Kind::Double)
                a.d = textFormNumber(a.d);
        args = kept.data();
        break;
    }
    platform::formatArgsTo(line.text(), format, args, count);
    return write(line.text().data(), static_cast<int>(line.text().size()));
}

// ---------------------------------------------------------------- CKTextLine

std::string& CKTextLine::spill()
{
    if (!m_spilled) {
        m_long.assign(m_short, static_cast<size_t>(m_end - m_short));
        m_spilled = true;
    }
    return m_long;
}

void CKTextLine::spillText(const char* text, size_t length) { spill().append(text, length); }

void CKTextLine::spillFixed(double value) { platform::appendFixed(spill(), value); }

void CKTextLine::spillDecimal(int value) { platform::appendDecimal(spill(), value); }

// ----------------------------------------------------- CKArchiveTextFeeder

CKArchiveTextFeeder::CKArchiveTextFeeder(CArchive* archive)
    : m_pArchive(archive)
{
    std::memset(m_buffer, 0, sizeof m_buffer);
}

bool CKArchiveTextFeeder::begin(bool)
{
    return true;
}

bool CKArchiveTextFeeder::end()
{
    return true;
}

bool CKArchiveTextFeeder::write(const char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0) || m_pArchive == nullptr)
        return false;
    if (length > 0)
        m_pArchive->Write(data, static_cast<UINT>(length));
    return true;
}

void CKArchiveTextFeeder::readArchive()
{
    if (m_bEnd || m_iPos < m_iCount)
        return;
    UINT n = m_pArchive != nullptr ? m_pArchive->Read(m_buffer, BLOCK_SIZE) : 0;
    if (n > static_cast<UINT>(BLOCK_SIZE))
        n = BLOCK_SIZE;
    m_iPos = 0;
    m_iCount = static_cast<int>(n);
    if (m_iCount < BLOCK_SIZE)
        m_bEnd = true;
}

char CKArchiveTextFeeder::getChar()
{
    if (m_bPutback) {
        m_bPutback = false;
        return m_cPutback;
    }
    if (m_iPos >= m_iCount)
        readArchive();
    if (m_iPos >= m_iCount)
        return 0;
    return m_buffer[m_iPos++];
}

int CKArchiveTextFeeder::read(char* buffer, int length)
{
    if (length < 1 || buffer == nullptr)
        return 0;
    int done = 0;
    if (m_bPutback) {
        m_bPutback = false;
        buffer[done++] = m_cPutback;
    }
    while (done < length) {
        if (m_iPos >= m_iCount) {
            if (m_bEnd)
                break;
            readArchive();
            if (m_iPos >= m_iCount)
                break;
        }
        int n = m_iCount - m_iPos;
        if (n > length - done)
            n = length - done;
        std::memcpy(buffer + done, m_buffer + m_iPos, static_cast<size_t>(n));
        m_iPos += n;
        done += n;
    }
    return done;
}

bool CKArchiveTextFeeder::putbackChar(char c)
{
    if (m_bPutback)
        return false;
    m_bPutback = true;
    m_cPutback = c;
    return true;
}

bool CKArchiveTextFeeder::isEnd()
{
    return !m_bPutback && m_bEnd && m_iPos >= m_iCount;
}

// ---------------------------------------------------- CKScrambleTextFeeder

namespace {

using KeyField = std::array<char, CKScrambleTextFeeder::KEY_SIZE>;

constexpr KeyField builtinKeyField()
{
    KeyField key{};
    for (int i = 0; CKScrambleTextFeeder::BUILTIN_KEY[i] != 0; ++i)
        key[static_cast<size_t>(i)] = CKScrambleTextFeeder::BUILTIN_KEY[i];
    return key;
}

// The key new feeders take; constant-initialised, so it is set before any
// static initialiser of the program can use a feeder.
KeyField g_defaultKey = builtinKeyField();

bool usableKey(const char* key)
{
    if (key == nullptr || key[0] == 0)
        return false;
    return std::strlen(key) < static_cast<size_t>(CKScrambleTextFeeder::KEY_SIZE);
}

inline unsigned char swapNibbles(unsigned char x)
{
    return static_cast<unsigned char>((x >> 4) | (x << 4));
}

} // namespace

CKScrambleTextFeeder::CKScrambleTextFeeder(IKTextFeeder* inner)
    : m_pInner(inner)
{
    std::memset(m_block, 0, sizeof m_block);
    std::memcpy(m_key, g_defaultKey.data(), sizeof m_key);
}

CKScrambleTextFeeder::CKScrambleTextFeeder(IKTextFeeder* inner, const char* key)
    : CKScrambleTextFeeder(inner)
{
    setKey(key);
}

bool CKScrambleTextFeeder::setDefaultKey(const char* key)
{
    if (!usableKey(key))
        return false;
    g_defaultKey.fill(0);
    std::strcpy(g_defaultKey.data(), key);
    return true;
}

const char* CKScrambleTextFeeder::getDefaultKey()
{
    return g_defaultKey.data();
}

bool CKScrambleTextFeeder::setKey(const char* key)
{
    if (!usableKey(key))
        return false;
    std::memset(m_key, 0, sizeof m_key);
    std::strcpy(m_key, key);
    return true;
}

void CKScrambleTextFeeder::scrambleBytes(unsigned char* block, int n, const char* key, int keyLength)
{
    if (block == nullptr || n <= 0 || keyLength <= 0)
        return;
    // Each byte has its halves exchanged and is mixed with the key, whose
    // position restarts in every block; then each byte is chained with the
    // already chained byte before it.
    // The key position steps and wraps without a division per byte:
    // documents pass tens of megabytes through here.
    for (int i = 0, k = 0; i < n; ++i) {
        block[i] = static_cast<unsigned char>(swapNibbles(block[i]) ^ static_cast<unsigned char>(key[k]));
        if (++k == keyLength)
            k = 0;
    }
    for (int i = 1; i < n; ++i)
        block[i] = static_cast<unsigned char>(block[i] ^ block[i - 1]);
}

void CKScrambleTextFeeder::unscrambleBytes(unsigned char* block, int n, const char* key, int keyLength)
{
    if (block == nullptr || n <= 0 || keyLength <= 0)
        return;
    // Undo the chaining from the back, while block[i - 1] is still chained.
    for (int i = n - 1; i >= 1; --i)
        block[i] = static_cast<unsigned char>(block[i] ^ block[i - 1]);
    for (int i = 0, k = 0; i < n; ++i) {
        block[i] = swapNibbles(static_cast<unsigned char>(block[i] ^ static_cast<unsigned char>(key[k])));
        if (++k == keyLength)
            k = 0;
    }
}

void CKScrambleTextFeeder::scramble(int n)
{
    if (n > BLOCK_SIZE)
        n = BLOCK_SIZE;
    scrambleBytes(m_block, n, m_key, static_cast<int>(std::strlen(m_key)));
}

void CKScrambleTextFeeder::unscramble(int n)
{
    if (n > BLOCK_SIZE)
        n = BLOCK_SIZE;
    unscrambleBytes(m_block, n, m_key, static_cast<int>(std::strlen(m_key)));
}

bool CKScrambleTextFeeder::begin(bool writing)
{
    m_bWriting = writing;
    return true;
}

bool CKScrambleTextFeeder::end()
{
    if (m_bWriting && m_iCount > 0)
        return writeInnerFeeder();
    return true;
}

bool CKScrambleTextFeeder::writeInnerFeeder()
{
    const int n = m_iCount;
    m_iCount = 0;
    m_iPos = 0;
    if (n <= 0)
        return true;
    scramble(n);
    return m_pInner != nullptr && m_pInner->write(reinterpret_cast<const char*>(m_block), n);
}

bool CKScrambleTextFeeder::write(const char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    bool ok = true;
    for (int i = 0; i < length; ++i) {
        // A block left full by reading is passed on before it is reused.
        if (m_iCount >= BLOCK_SIZE)
            ok = writeInnerFeeder() && ok;
        m_block[m_iCount++] = static_cast<unsigned char>(data[i]);
        if (m_iCount >= BLOCK_SIZE)
            ok = writeInnerFeeder() && ok;
    }
    return ok;
}

void CKScrambleTextFeeder::readInnerFeeder()
{
    if (m_bEnd || m_iPos < m_iCount)
        return;
    int n = m_pInner != nullptr ? m_pInner->read(reinterpret_cast<char*>(m_block), BLOCK_SIZE) : 0;
    if (n < 0)
        n = 0;
    if (n > BLOCK_SIZE)
        n = BLOCK_SIZE;
    unscramble(n);
    m_iPos = 0;
    m_iCount = n;
    if (n < BLOCK_SIZE)
        m_bEnd = true;
}

char CKScrambleTextFeeder::getChar()
{
    if (m_bPutback) {
        m_bPutback = false;
        return m_cPutback;
    }
    if (m_iPos >= m_iCount)
        readInnerFeeder();
    if (m_iPos >= m_iCount)
        return 0;
    return static_cast<char>(m_block[m_iPos++]);
}

int CKScrambleTextFeeder::read(char* buffer, int length)
{
    if (length < 1 || buffer == nullptr)
        return 0;
    int done = 0;
    if (m_bPutback) {
        m_bPutback = false;
        buffer[done++] = m_cPutback;
    }
    while (done < length) {
        if (m_iPos >= m_iCount) {
            if (m_bEnd)
                break;
            readInnerFeeder();
            if (m_iPos >= m_iCount)
                break;
        }
        int n = m_iCount - m_iPos;
        if (n > length - done)
            n = length - done;
        std::memcpy(buffer + done, m_block + m_iPos, static_cast<size_t>(n));
        m_iPos += n;
        done += n;
    }
    return done;
}

bool CKScrambleTextFeeder::putbackChar(char c)
{
    if (m_bPutback)
        return false;
    m_bPutback = true;
    m_cPutback = c;
    return true;
}

bool CKScrambleTextFeeder::isEnd()
{
    return !m_bPutback && m_bEnd && m_iPos >= m_iCount;
}
