// Lengths the controller announces bound what the reads take: a log or error
// file above 16 MiB and a speed-curve total above 1200000 bytes are refused
// before anything is sized by them, a chunk takes at most what remains and
// an empty chunk ends the read. The controller is a scripted channel so the
// announced lengths can lie.
#include "armctl/scripted_channel.h"
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/machine/controller_log.h"
#include "orvex/machine/speed_curve.h"

#include <gtest/gtest.h>

namespace {

struct Controller {
    ScriptedChannel channel;
    CKArmCmdIO io{2000};
    Controller()
    {
        io.setClock([this] { return channel.now * 1000; });
    }
    // Requests of group 15 sub-command `sub` the channel received.
    int requests(int sub) const
    {
        int n = 0;
        for (const Bytes& b : channel.sent)
            n += b.size() == 9 && b[2] == 15 && b[6] == sub;
        return n;
    }
};

Bytes u32Bytes(uint32_t v)
{
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

// The start reply with its code 380 and `total` at offset 12.
Bytes curveStart(uint32_t total)
{
    Bytes data = {0, 0};
    Bytes t = u32Bytes(total);
    data.insert(data.end(), t.begin(), t.end());
    return armPacket(15, 4, 17, 380, data);
}

// A chunk reply announcing `count` bytes at offset 8 and carrying `payload`.
Bytes curveChunk(uint32_t count, const Bytes& payload)
{
    Bytes data = {BYTE(count >> 16), BYTE(count >> 24)};
    data.insert(data.end(), payload.begin(), payload.end());
    return armPacket(15, 6, 525, static_cast<int>(count & 0xFFFF), data);
}

Bytes counting(size_t n, BYTE from = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(from + i);
    return b;
}

} // namespace

TEST(ControllerBounds, SpeedCurveTotalsAndChunks)
{
    // Above 100000 samples of 12 bytes: refused, no chunk asked for.
    for (uint32_t total : {SPEED_CURVE_MAX_BYTES + 1, 0xFFFFFFFFu}) {
        Controller c;
        c.channel.incoming = {curveStart(total)};
        std::vector<BYTE> data;
        CString error;
        EXPECT_FALSE(readArmSpeedData(c.io, &c.channel, data, error));
        EXPECT_EQ(error.ToUtf8(), "Get speed curve datas failed");
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(c.requests(5), 0);
    }
    // A chunk announcing more than remains (and more than 512) takes only
    // what remains.
    for (uint32_t announced : {100u, 0x10000000u}) {
        Controller c;
        c.channel.incoming = {curveStart(24), curveChunk(announced, counting(100))};
        std::vector<BYTE> data;
        CString error;
        ASSERT_TRUE(readArmSpeedData(c.io, &c.channel, data, error)) << error.ToUtf8();
        EXPECT_EQ(data, counting(24));
        EXPECT_EQ(c.requests(5), 1);
        EXPECT_EQ(splitSpeedData(data).samples(), 2u);
    }
    // An empty chunk ends the read with what came before it.
    {
        Controller c;
        c.channel.incoming = {curveStart(36), curveChunk(12, counting(12)), curveChunk(0, {}),
                              curveChunk(24, counting(24, 13))};
        std::vector<BYTE> data;
        CString error;
        ASSERT_TRUE(readArmSpeedData(c.io, &c.channel, data, error)) << error.ToUtf8();
        EXPECT_EQ(data, counting(12));
        EXPECT_EQ(c.requests(5), 2);
        EXPECT_EQ(splitSpeedData(data).samples(), 1u);
    }
}

TEST(ControllerBounds, LogAndErrorFileAbove16MiBAreRefused)
{
    struct Case {
        uint32_t length;
        bool ok;
    };
    for (Case k : {Case{ARM_MAX_LOG_BYTES + 1, false}, Case{0xFFFFFFFFu, false}, Case{5, true}}) {
        SCOPED_TRACE(k.length);
        {
            Controller c;
            Bytes data(2, 0);
            Bytes len = u32Bytes(k.length);
            data.insert(data.end(), len.begin(), len.end());
            c.channel.incoming = {armPacket(15, 2, 17, 240, data), Bytes{'a', 'b', 0, 'c', 'd'}};
            CString text, error;
            EXPECT_EQ(receiveArmSystemLog(c.io, &c.channel, text, error), k.ok);
            EXPECT_EQ(k.ok ? text.ToUtf8() : error.ToUtf8(), k.ok ? "ab" : "Fail to read log");
        }
        {
            Controller c;
            Bytes data(22, 0);
            Bytes len = u32Bytes(k.length);
            data.insert(data.end(), len.begin(), len.end());
            c.channel.incoming = {armPacket(11, 5, 37, 290, data), Bytes{1, 2, 3, 0, 5}};
            std::vector<BYTE> bytes;
            CString error;
            EXPECT_EQ(readArmErrorFile(c.io, &c.channel, bytes, error), k.ok);
            if (k.ok)
                EXPECT_EQ(bytes, (Bytes{1, 2, 3, 0, 5}));
            else
                EXPECT_EQ(error.ToUtf8(), "Get file failed");
        }
    }
}
