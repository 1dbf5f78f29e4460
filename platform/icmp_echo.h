// ICMP echo ("ping") over IPv4: the Internet checksum, the 8-byte echo
// request, and one echo round trip. A datagram ICMP socket is used where the
// system allows unprivileged echo; a raw socket otherwise (privileged).
// Replies count only when they come from the pinged host, are echo replies,
// carry our sequence number and, on a raw socket, our identifier (a datagram
// socket's identifier is chosen by the kernel).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The Internet checksum (RFC 1071) of the bytes taken as big-endian 16-bit
// words (an odd last byte padded with zero), ready to be stored big-endian.
uint16_t internetChecksum(const uint8_t* data, size_t length);

// Fills the 8-byte echo request: type 8, code 0, the checksum, then the
// identifier and the sequence number in this machine's (little-endian) order.
void buildEchoRequest(uint8_t request[8], uint16_t identifier, uint16_t sequence);

enum class EchoResult {
    Reply,        // the host answered within the time
    NoReply,      // nothing matching arrived in time
    BadAddress,   // the host text is not an IPv4 address
    NotPermitted, // neither a datagram nor a raw ICMP socket can be opened
};

// Sends `count` echoes (sequence numbers 1, 2, ...) to an IPv4 address
// text, waiting up to timeoutMs for the reply of each; the result is that of
// the last echo.
EchoResult icmpEcho(const char* host, int count, int timeoutMs);

} // namespace platform
