// SHA-256 as FIPS 180-4 gives it (see sha256.h).
#include "platform/sha256.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Hashes byte strings and builds keyed hashes, derived keys and hex text. All hashing passes
// through compress, which mixes one 64-byte block into eight state words, and finish, which pads
// the last bytes and writes the words out as a digest. sha256 starts finish from IV, while HmacKey
// starts it from states that have already taken in a key block; pbkdf2Sha256 runs one HmacKey over
// and over. The working state is local to each call, so calls share nothing that changes.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void compress(uint32_t (&h)[8], const uint8_t* block)
{
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    // The 16 big-endian words of the block are stretched to 64; each new word needs those 2, 7, 15
    // and 16 places back, so the loop has to run upwards.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The words move along one place, starting from the last; in another order a value would
        // be overwritten before it was passed on.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
    h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

constexpr uint32_t IV[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Hashes the last `n` bytes of a message whose first `before` bytes (a whole
// number of blocks) are already compressed into `h`.
Sha256Digest finish(uint32_t (&h)[8], uint64_t before, const uint8_t* p, size_t n)
{
    // Taken before the loop uses up n, because the padding records the length of the whole
    // message.
    const uint64_t length = before + n;
    while (n >= 64) {
        compress(h, p);
        p += 64;
        n -= 64;
    }
    uint8_t tail[128] = {};
    if (n > 0)
        std::memcpy(tail, p, n);
    tail[n] = 0x80;
    // The 0x80 byte and the 8-byte length need 9 bytes: 55 left over make 64 and fit one block, 56
    // make 65 and take a second.
    const size_t total = n + 9 <= 64 ? 64 : 128;
    const uint64_t bits = length * 8;
    for (int i = 0; i < 8; ++i)
        tail[total - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    compress(h, tail);
    if (total == 128)
        compress(h, tail + 64);
    Sha256Digest out{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}

// HMAC's two keyed states: SHA-256 after the key xor ipad block and after the
// key xor opad block. PBKDF2 starts every one of its many HMACs from them.
struct HmacKey {
    uint32_t inner[8];
    uint32_t outer[8];

    explicit HmacKey(std::string_view key)
    {
        uint8_t block[64] = {};
        // A key over 64 bytes is replaced by its digest; a shorter one is filled up with the zeros
        // already in block.
        if (key.size() > 64) {
            const Sha256Digest d = sha256(key);
            std::memcpy(block, d.data(), d.size());
        } else if (!key.empty()) {
            std::memcpy(block, key.data(), key.size());
        }
        uint8_t pad[64];
        std::memcpy(inner, IV, sizeof IV);
        std::memcpy(outer, IV, sizeof IV);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x36;
        compress(inner, pad);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x5c;
        compress(outer, pad);
        std::memset(block, 0, sizeof block);
        std::memset(pad, 0, sizeof pad);
    }

    Sha256Digest mac(const uint8_t* message, size_t n) const
    {
        // Works on a copy so that the keyed states stay ready for the next message. The 64 passed
        // to finish counts the pad block already compressed, which the recorded length must
        // include.
        uint32_t h[8];
        std::memcpy(h, inner, sizeof h);
        const Sha256Digest in = finish(h, 64, message, n);
        std::memcpy(h, outer, sizeof h);
        return finish(h, 64, in.data(), in.size());
    }
};

} // namespace

Sha256Digest sha256(std::string_view bytes)
{
    uint32_t h[8];
    std::memcpy(h, IV, sizeof IV);
    return finish(h, 0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Sha256Digest hmacSha256(std::string_view key, std::string_view message)
{
    return HmacKey(key).mac(reinterpret_cast<const uint8_t*>(message.data()), message.size());
}

std::vector<uint8_t> pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                  size_t length)
{
    const HmacKey key(password);
    std::vector<uint8_t> out;
    out.reserve(length);
    std::vector<uint8_t> first(salt.begin(), salt.end());
    // The four bytes after the salt hold the block number, big-endian and counted from 1: block 1
    // appends 00 00 00 01.
    first.resize(salt.size() + 4);
    for (uint32_t block = 1; out.size() < length; ++block) {
        for (int i = 0; i < 4; ++i)
            first[salt.size() + static_cast<size_t>(i)] = static_cast<uint8_t>(block >> (24 - 8 * i));
        Sha256Digest u = key.mac(first.data(), first.size());
        Sha256Digest t = u;
        // Starts at 1 because the first round is done above; 0 and 1 iterations thus give the same
        // result.
        for (uint32_t i = 1; i < iterations; ++i) {
            u = key.mac(u.data(), u.size());
            for (size_t j = 0; j < t.size(); ++j)
                t[j] ^= u[j];
        }
        // The last block is cut to fit: for a length of 40, block 1 gives 32 bytes and block 2
        // gives 8.
        const size_t take = std::min(t.size(), length - out.size());
        out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

bool equalBytes(const uint8_t* a, const uint8_t* b, size_t count)
{
    // Every byte is looked at, so the time taken says nothing about where
    // the first difference is.
    volatile uint8_t diff = 0;
    // Differences are gathered with OR, so a bit once set stays set; a count of 0 compares as
    // equal.
    for (size_t i = 0; i < count; ++i)
        diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

bool fromHex(std::string_view text, std::vector<uint8_t>& out)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Cleared first, so an odd length leaves out empty, while a bad digit leaves the bytes decoded
    // before it.
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string toHex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High digit first: 167 is 10 * 16 + 7 and gives "a7".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

bool randomBytes(uint8_t* out, size_t count)
{
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (f == nullptr)
        return false;
    // A short read counts as failure, though out may then be partly filled.
    const bool ok = std::fread(out, 1, count, f) == count;
    std::fclose(f);
    return ok;
}

} // namespace platform
