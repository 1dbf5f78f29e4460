// A job runner writing into memory for the tests of the moves, layers and
// contour writing: 100 pulses per mm on both axes, standard clock units, no
// device unless a test gives one; and small readers of command fields.
#pragma once

#include "armctl/memory_sink.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/job_exporter.h"

#include <cstdint>
#include <vector>

namespace runnertest {

using Bytes = std::vector<BYTE>;

using armtest::MemorySink;

class Runner : public CKArmRunnerBase {
public:
    explicit Runner(CKJobExporter* sink, CKSetting* settings = nullptr)
        : CKArmRunnerBase(L"job", sink, settings, nullptr)
    {
        setPulsesPerMm(100.0, 100.0);
    }
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    using CKArmRunnerBase::beginLayer;
    // Gives the runner a device (its values, and 100 pulses per mm again).
    void useDevice(CKDevice* device) override
    {
        setDevice(device);
        setDeviceValues(armDeviceValues(device));
        setPulsesPerMm(100.0, 100.0);
    }
};

struct Fixture {
    MemorySink* sink = new MemorySink;
    Runner runner{sink};
    explicit Fixture(CKSetting* settings = nullptr) : runner(sink, settings) {}
    // The bytes written since the last call.
    Bytes take()
    {
        Bytes b = sink->bytes;
        sink->bytes.clear();
        sink->at = 0;
        return b;
    }
};

inline uint32_t u32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline int32_t s32(const Bytes& b, size_t at) { return static_cast<int32_t>(u32(b, at)); }
inline uint32_t u16(const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8); }

// The length of a motion or block command by its opcode (0 for others).
inline size_t moveLength(BYTE opcode)
{
    switch (opcode) {
    case 0x81: return 43;
    case 0x83: return 31;
    case 0x85: return 35;
    case 0x87: return 23;
    default: return 0;
    }
}

// The opcodes of a stream made only of moves, dwells and the block commands
// the contour writer uses (start of cut 9, laser energy 3, block parameters
// 21 bytes).
inline std::vector<BYTE> opcodes(const Bytes& b)
{
    std::vector<BYTE> out;
    size_t at = 0;
    while (at < b.size()) {
        const BYTE op = b[at];
        out.push_back(op);
        size_t n = moveLength(op);
        if (op == 0x80)
            n = 9;
        else if (op == 0xA1)
            n = 3;
        else if (op == 0xA6)
            n = 21;
        if (n == 0)
            break;
        at += n;
    }
    return out;
}

} // namespace runnertest
