// SHA-256 (FIPS 180-4) of a byte string, and the hexadecimal text of a
// digest. Used where a secret must be checked without being stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// Lower-case hexadecimal, two digits a byte.
std::string toHex(const uint8_t* bytes, size_t count);
// `count` bytes from the system's random source (false when it cannot be read).
bool randomBytes(uint8_t* out, size_t count);

} // namespace platform
