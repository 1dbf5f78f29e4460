// SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 against published test vectors.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Results are compared as lowercase hex text, so a failed check prints both values in the same
// form as the vectors. This overload takes byte vectors, the one below the fixed-size digest.
std::string hexOf(const std::vector<uint8_t>& bytes)
{
    return toHex(bytes.data(), bytes.size());
}

std::string hexOf(const Sha256Digest& d)
{
    return toHex(d.data(), d.size());
}

} // namespace

TEST(Sha256, DigestsAcrossBlockBoundaries)
{
    // With no input at all, the padding alone makes up the one block that is hashed.
    EXPECT_EQ(hexOf(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hexOf(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    EXPECT_EQ(hexOf(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1000000 bytes are exactly 15625 blocks of 64, so the padding takes a block of its own, and
    // the length of 8000000 bits needs three bytes there.
    EXPECT_EQ(hexOf(sha256(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, HmacRfc4231)
{
    // This key and the next are shorter than the 64-byte block, so HMAC fills them up with zeros
    // instead of hashing them.
    EXPECT_EQ(hexOf(hmacSha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hexOf(hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than a block is hashed first.
    EXPECT_EQ(hexOf(hmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Sha256, Pbkdf2PublishedVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        uint32_t iterations;
        // Counted in bytes, so `key` holds twice as many hex digits: 64 gives 128, 20 gives 40.
        size_t length;
        const char* key;
    } cases[] = {
        // RFC 7914, section 11 (two blocks of output).
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000, 64,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        // A length that is not a whole block.
        {"password", "salt", 1, 20, "123aa5d32538a49b580cf4efbb015b19701fe849"},
    };
    // A mismatch doesn't end the loop. The message joins password and count, so "password1" fits
    // two rows, told apart by the length of the printed key.
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(pbkdf2Sha256(c.password, c.salt, c.iterations, c.length)), c.key) << c.password << c.iterations;
}

TEST(Sha256, HexAndComparison)
{
    std::vector<uint8_t> bytes;
    // Upper and lower case digits may mix, and a leading zero byte is kept.
    ASSERT_TRUE(fromHex("00fFa5", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xff, 0xa5}));
    // An odd number of digits is refused.
    EXPECT_FALSE(fromHex("abc", bytes));
    EXPECT_FALSE(fromHex("zz", bytes));
    // The arrays differ only in their last byte, so a length of 3 must see it and a length of 2
    // must not.
    const uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
    EXPECT_TRUE(equalBytes(a, a, 3));
    EXPECT_FALSE(equalBytes(a, b, 3));
    EXPECT_TRUE(equalBytes(a, b, 2));
}
