#include "shapecore/model/text_feeder.h"
#include "shapecore/model/text_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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

namespace {

// Eight bytes at a time (documents pass tens of megabytes through the
// scrambling): the key is read from a copy repeated far enough that any
// eight bytes from a key position lie in it; longer keys take the byte loop.
constexpr int kWordKeyLimit = 64;
constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
constexpr uint64_t kEveryByte = 0x0101010101010101ULL;

bool wordsAvailable(int keyLength)
{
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && keyLength <= kWordKeyLimit;
}

void repeatedKey(unsigned char* out, const char* key, int keyLength)
{
    for (int j = 0; j < keyLength + 8; ++j)
        out[j] = static_cast<unsigned char>(key[j % keyLength]);
}

inline uint64_t swapNibbleWord(uint64_t x) { return ((x & kLowNibbles) << 4) | ((x >> 4) & kLowNibbles); }

} // namespace

void CKScrambleTextFeeder::scrambleBytes(unsigned char* block, int n, const char* key, int keyLength)
{
    if (block == nullptr || n <= 0 || keyLength <= 0)
        return;
    // Each byte has its halves exchanged and is mixed with the key, whose
    // position restarts in every block; then each byte is chained with the
    // already chained byte before it.
    int i = 0, k = 0;
    unsigned char chained = 0; // the chained byte before i (0 before the first)
    if (wordsAvailable(keyLength)) {
        unsigned char keys[kWordKeyLimit + 8];
        repeatedKey(keys, key, keyLength);
        for (; i + 8 <= n; i += 8) {
            uint64_t x, kw;
            std::memcpy(&x, block + i, 8);
            std::memcpy(&kw, keys + k, 8);
            x = swapNibbleWord(x) ^ kw;
            // Byte j becomes the XOR of bytes 0..j, then of the byte before.
            x ^= x << 8;
            x ^= x << 16;
            x ^= x << 32;
            x ^= chained * kEveryByte;
            std::memcpy(block + i, &x, 8);
            chained = static_cast<unsigned char>(x >> 56);
            k += 8;
            while (k >= keyLength)
                k -= keyLength;
        }
    }
    for (; i < n; ++i) {
        chained = static_cast<unsigned char>(swapNibbles(block[i]) ^ static_cast<unsigned char>(key[k]) ^ chained);
        block[i] = chained;
        if (++k == keyLength)
            k = 0;
    }
}

void CKScrambleTextFeeder::unscrambleBytes(unsigned char* block, int n, const char* key, int keyLength)
{
    if (block == nullptr || n <= 0 || keyLength <= 0)
        return;
    // Each byte loses the chained byte before it, then the key, and has its
    // halves exchanged back.
    int i = 0, k = 0;
    unsigned char before = 0; // the chained byte before i (0 before the first)
    if (wordsAvailable(keyLength)) {
        unsigned char keys[kWordKeyLimit + 8];
        repeatedKey(keys, key, keyLength);
        for (; i + 8 <= n; i += 8) {
            uint64_t c, kw;
            std::memcpy(&c, block + i, 8);
            std::memcpy(&kw, keys + k, 8);
            const uint64_t x = swapNibbleWord(c ^ ((c << 8) | before) ^ kw);
            before = static_cast<unsigned char>(c >> 56);
            std::memcpy(block + i, &x, 8);
            k += 8;
            while (k >= keyLength)
                k -= keyLength;
        }
    }
    for (; i < n; ++i) {
        const unsigned char c = block[i];
        block[i] = swapNibbles(static_cast<unsigned char>(c ^ before ^ static_cast<unsigned char>(key[k])));
        before = c;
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
    for (int i = 0; i < length;) {
        // A block left full by reading is passed on before it is reused.
        if (m_iCount >= BLOCK_SIZE)
            ok = writeInnerFeeder() && ok;
        const int take = std::min(length - i, BLOCK_SIZE - m_iCount);
        std::memcpy(m_block + m_iCount, data + i, static_cast<size_t>(take));
        m_iCount += take;
        i += take;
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
