// A socket sink whose wire is a script: the bytes the "controller" sends
// arrive in the chunks given (an empty chunk is one "nothing yet"), the
// requests sent are recorded, and each wait of the engine advances a fake
// clock by one second, so time-outs run instantly.
#pragma once

#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/socket_io_job_exporter.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

using Bytes = std::vector<BYTE>;

class ScriptedChannel : public CKSocketIOJobExporter {
public:
    explicit ScriptedChannel(int timeoutMs = 2000) : CKSocketIOJobExporter(CString(L"127.0.0.1"), 5000, timeoutMs)
    {
        attachConnected(-2); // no descriptor behind it
        setSleep([this](int ms) { sleeps.push_back(ms); });
    }

    std::deque<Bytes> incoming;
    bool closeWhenDrained = false; // else "nothing yet" once drained
    std::vector<Bytes> sent;       // one entry per send call
    std::deque<long> sendResults;  // per send call: n > 0 sends n bytes, -1 fails; empty: all sent
    std::vector<int> sleeps;
    int64_t now = 1000;            // the fake clock in seconds (the engine takes ms)
    int waits = 0;
    bool closed = false;

    void waitForData(int) override
    {
        ++waits;
        ++now;
    }

    // All bytes sent, in order.
    Bytes sentBytes() const
    {
        Bytes all;
        for (const Bytes& b : sent)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }

protected:
    long rawSend(const BYTE* data, size_t length, int& err) override
    {
        long n = static_cast<long>(length);
        if (!sendResults.empty()) {
            n = sendResults.front();
            sendResults.pop_front();
        }
        if (n < 0) {
            err = ECONNRESET;
            sent.emplace_back();
            return -1;
        }
        n = std::min<long>(n, static_cast<long>(length));
        sent.emplace_back(data, data + n);
        return n;
    }

    long rawReceive(BYTE* data, size_t length, int& err) override
    {
        if (incoming.empty()) {
            if (closeWhenDrained)
                return 0;
            err = EAGAIN;
            return -1;
        }
        Bytes& front = incoming.front();
        if (front.empty()) {
            incoming.pop_front();
            err = EAGAIN;
            return -1;
        }
        size_t n = std::min(length, front.size());
        std::memcpy(data, front.data(), n);
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(n));
        if (front.empty())
            incoming.pop_front();
        return static_cast<long>(n);
    }

    bool rawWaitWritable(int) override { return true; }
    void rawClose() override { closed = true; }
};

// A checksummed packet: sub-command form when sub >= 0, else the short form;
// `code` follows the head, then `data`.
inline Bytes armPacket(int group, int sub, int length, int code, const Bytes& data = {})
{
    Bytes p(static_cast<size_t>(length), 0);
    if (sub >= 0)
        initArmPacket(p, static_cast<uint16_t>(group), static_cast<uint16_t>(length), static_cast<uint16_t>(sub));
    else
        initArmShortPacket(p, static_cast<uint16_t>(group), static_cast<uint16_t>(length));
    size_t at = sub >= 0 ? 8 : 6;
    armPutU16(p, at, static_cast<uint16_t>(code));
    for (size_t i = 0; i < data.size() && at + 2 + i + 1 < p.size(); ++i)
        p[at + 2 + i] = data[i];
    fillChecksum(p.data(), length);
    return p;
}
