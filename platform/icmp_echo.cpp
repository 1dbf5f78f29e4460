/*
 * Sends ICMP echoes one at a time over a single socket and waits for a matching answer to each.
 * After parsing the address, icmpEcho builds and sends a request per sequence number, then reads
 * datagrams until one passes isOurReply or the deadline goes by. The raw flag goes into that check
 * because a raw socket delivers the IP header ahead of the ICMP message, while a datagram socket
 * does not.
 */
#include "platform/icmp_echo.h"

#include "platform/socket.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

uint16_t internetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (i < length)
        sum += static_cast<uint32_t>(data[i] << 8);
    // Folds the carries back in; it loops because a fold can carry again: 0x1FFFF gives 0x10000,
    // then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

void buildEchoRequest(uint8_t request[8], uint16_t identifier, uint16_t sequence)
{
    request[0] = 8;
    request[1] = 0;
    // The checksum bytes must be zero while the sum is taken. Identifier 0x1234 and sequence 1 sum
    // to 0x3D12, so C2 ED is stored.
    request[2] = 0;
    request[3] = 0;
    request[4] = static_cast<uint8_t>(identifier & 0xFF);
    request[5] = static_cast<uint8_t>(identifier >> 8);
    request[6] = static_cast<uint8_t>(sequence & 0xFF);
    request[7] = static_cast<uint8_t>(sequence >> 8);
    uint16_t sum = internetChecksum(request, 8);
    request[2] = static_cast<uint8_t>(sum >> 8);
    request[3] = static_cast<uint8_t>(sum & 0xFF);
}

namespace {

// Checks one received datagram against the echo we sent.
bool isOurReply(const uint8_t* buf, size_t n, bool raw, const uint8_t request[8])
{
    size_t off = 0;
    if (raw) {
        if (n < 20)
            return false;
        // The low nibble counts the IP header in 4-byte words: 0x45 gives 20 bytes.
        off = static_cast<size_t>(buf[0] & 0x0F) * 4;
    }
    if (n < off + 8)
        return false;
    const uint8_t* icmp = buf + off;
    if (icmp[0] != 0 || icmp[1] != 0)
        return false;
    if (icmp[6] != request[6] || icmp[7] != request[7])
        return false;
    return !raw || (icmp[4] == request[4] && icmp[5] == request[5]);
}

} // namespace

EchoResult icmpEcho(const char* host, int count, int timeoutMs)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (host == nullptr || inet_pton(AF_INET, host, &to.sin_addr) != 1)
        return EchoResult::BadAddress;

    bool raw = false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
        return EchoResult::NotPermitted;

    const uint16_t identifier = static_cast<uint16_t>(getpid() & 0xFFFF);
    // Stays the answer when count is zero or negative, as nothing is sent then.
    EchoResult result = EchoResult::NoReply;
    for (int i = 1; i <= count; ++i) {
        uint8_t request[8];
        buildEchoRequest(request, identifier, static_cast<uint16_t>(i));
        result = EchoResult::NoReply;
        if (sendto(fd, request, sizeof request, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
            static_cast<ssize_t>(sizeof request))
            continue;
        // Fixed once per echo, so unrelated datagrams cannot prolong the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0)
                break;
            // The windows repaint while the echo is awaited on their thread.
            if (waitSocketReadable(fd, static_cast<int>(left.count())) <= 0)
                break;
            uint8_t buf[1024];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            ssize_t got = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (got < 0)
                continue;
            if (from.sin_addr.s_addr != to.sin_addr.s_addr)
                continue;
            if (isOurReply(buf, static_cast<size_t>(got), raw, request)) {
                result = EchoResult::Reply;
                break;
            }
        }
    }
    close(fd);
    return result;
}

} // namespace platform
