// A job sink that keeps the written bytes in memory and seeks within them,
// and a reader of hex text for expected bytes.
#pragma once

#include "orvex/jobs/job_exporter.h"
#include "platform/types.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace armtest {

using Bytes = std::vector<BYTE>;

class MemorySink : public CKJobExporter {
public:
    Bytes bytes;
    size_t at = 0;
    bool write(const void* data, int length) override
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        for (int i = 0; i < length; ++i, ++at) {
            if (at < bytes.size())
                bytes[at] = p[i];
            else
                bytes.push_back(p[i]);
        }
        return true;
    }
    bool seek(int offset, int origin) override
    {
        const long base = origin == 0 ? 0 : origin == 1 ? static_cast<long>(at) : static_cast<long>(bytes.size());
        at = static_cast<size_t>(base + offset);
        return true;
    }
    bool seekToEnd() override
    {
        at = bytes.size();
        return true;
    }
};

// "A0 01 0203" -> {0xA0, 0x01, 0x02, 0x03}; spaces are ignored.
inline Bytes hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p != 0;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<BYTE>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
        p += 2;
    }
    return out;
}

inline uint32_t u32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace armtest
