// SHA-256 (FIPS 180-4) of a byte string, HMAC-SHA256 (RFC 2104), PBKDF2 with
// HMAC-SHA256 (RFC 8018), and hexadecimal text of bytes. Used where a secret
// must be checked without being stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
Sha256Digest hmacSha256(std::string_view key, std::string_view message);
// PBKDF2-HMAC-SHA256: `length` bytes derived from the password and salt with
// `iterations` rounds (at least one is made).
std::vector<uint8_t> pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                  size_t length);
// Whether two byte runs are equal, in a time that does not depend on where
// they differ.
bool equalBytes(const uint8_t* a, const uint8_t* b, size_t count);
// Lower-case hexadecimal, two digits a byte.
std::string toHex(const uint8_t* bytes, size_t count);
// The bytes of hexadecimal text (either case); false for an odd length or a
// character that is not a hex digit.
bool fromHex(std::string_view text, std::vector<uint8_t>& out);
// `count` bytes from the system's random source (false when it cannot be read).
bool randomBytes(uint8_t* out, size_t count);

} // namespace platform
