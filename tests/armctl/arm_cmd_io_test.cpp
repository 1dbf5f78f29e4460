// The request/reply engine on a scripted channel with a fake wall clock.
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/jobs/job_exporter.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "scripted_channel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Drives the packet exchange without a device or real waiting: each test queues reply chunks in a
// channel, runs one call and checks its result, its message text and the bytes left in the
// template. A template goes in carrying the head that is expected and comes out holding the reply,
// so tests build a fresh one for each exchange. The engine reads time through a clock taken from
// the channel's counter of seconds, which lets a test measure a time-out exactly. Later tests use
// the same command object to write a packet into a file sink or a parameter file. This helper
// joins a channel and a command object given the same time-out.
struct Engine {
    ScriptedChannel channel;
    CKArmCmdIO io;
    explicit Engine(UINT timeoutMs = 2000, ArmReplyHandler handler = replyGeneralFailed)
        : channel(static_cast<int>(timeoutMs)), io(handler, timeoutMs)
    {
        // The channel counts seconds and the engine takes milliseconds. The lambda keeps the
        // address of this object, so an Engine has to stay where it was built: a copy would go on
        // reading the first one's clock.
        io.setClock([this] { return channel.now * 1000; });
    }
};

// Command 15, sub-command 1, 9 bytes in all: an 8-byte head and the sum.
Bytes statusRequest()
{
    Bytes r(9);
    initArmPacket(r, 15, 9, 1);
    r[8] = 0x99; // garbage: the engine computes the sum itself
    return r;
}

// The head names the reply to accept, and the size of 17 is the room there is for it. A longer
// reply is refused, a shorter one is accepted.
Bytes statusTemplate()
{
    Bytes t(17);
    initArmPacket(t, 15, 17, 1);
    return t;
}

TEST(ArmCmdIO, ExchangeSendsTheChecksummedRequestAndStoresTheReply)
{
    Engine e;
    // The 17 bytes are the 8-byte head, a 2-byte status of 240, six bytes of data and the sum.
    Bytes reply = armPacket(15, 1, 17, 240, {0x07, 0x00, 55, 0, 0, 0});
    // The reply arrives in pieces, the head itself split: it is completed.
    e.channel.incoming = {Bytes(reply.begin(), reply.begin() + 3), {}, Bytes(reply.begin() + 3, reply.begin() + 10), {},
                          Bytes(reply.begin() + 10, reply.end())};
    Bytes req = statusRequest();
    Bytes tmpl = statusTemplate();
    ASSERT_TRUE(e.io.exchangeRetry(&e.channel, req, tmpl, 1)) << e.io.getMessage();
    EXPECT_EQ(e.io.getMessage().ToNarrow(), "Operation is successful");
    // The last byte is the sum of all bytes before it, cut to 8 bits: AA + 55 + 0F + 09 + 01 = 118
    // hex, which leaves 18. The 99 put there by the helper is gone.
    const Bytes expectedRequest = {0xAA, 0x55, 0x0F, 0x00, 0x09, 0x00, 0x01, 0x00, 0x18};
    EXPECT_EQ(e.channel.sentBytes(), expectedRequest);
    EXPECT_EQ(tmpl, reply);
    // The channel's count covers the 9 bytes sent, not the 17 received.
    EXPECT_EQ(e.channel.getByteCount(), 9);
}

// The wait ends when the elapsed seconds exceed the time-out divided by 1000 without remainder.
// 2000 ms gives 2 and ends at 3, 900 ms gives 0 and ends at 1, 1000 ms gives 1 and ends at 2.
TEST(ArmCmdIO, TimeOutsEndOnWholeElapsedSeconds)
{
    struct Case {
        UINT timeoutMs;
        int64_t endsAfter;
    };
    const Case cases[] = {{2000, 3}, {900, 1}, {1000, 2}};
    for (const Case& c : cases) {
        Engine e(c.timeoutMs);
        Bytes req = statusRequest();
        Bytes tmpl = statusTemplate();
        int64_t start = e.channel.now;
        EXPECT_FALSE(e.io.exchangeRetry(&e.channel, req, tmpl, 1));
        EXPECT_EQ(e.io.getMessage().ToNarrow(), "Connection overtime");
        EXPECT_EQ(e.channel.now - start, c.endsAfter) << c.timeoutMs;
    }
}

TEST(ArmCmdIO, ForeignGroupFailsAndTheRetryRestoresTheHead)
{
    // A well-formed reply to another command, 13 instead of 15, as if left over from an earlier
    // exchange. Its length matches the template, so it is the head that gets it refused.
    Bytes late = armPacket(13, 5, 17, 240, {0, 0, 55});
    Bytes good = armPacket(15, 1, 17, 240, {0, 0, 55});
    {
        Engine e;
        e.channel.incoming = {late};
        Bytes req = statusRequest();
        Bytes tmpl = statusTemplate();
        EXPECT_FALSE(e.io.exchangeRetry(&e.channel, req, tmpl, 1));
        EXPECT_EQ(e.io.getMessage().ToNarrow(), "Some wrong in accepting information");
        // After the refusal the template has its own head again. If the foreign head stayed in it,
        // a second attempt would compare the good reply with the wrong command.
        EXPECT_EQ(tmpl, statusTemplate());
        EXPECT_EQ(e.channel.sent.size(), 1u);
    }
    {
        Engine e;
        e.channel.incoming = {late, good};
        Bytes req = statusRequest();
        Bytes tmpl = statusTemplate();
        // The last argument counts attempts in total, not extra ones: 1 sends once, 2 sends twice.
        // Here the first attempt uses up the late reply and the second reads the good one.
        EXPECT_TRUE(e.io.exchangeRetry(&e.channel, req, tmpl, 2));
        EXPECT_EQ(e.channel.sent.size(), 2u);
        // Computing the sum again for the second attempt changes nothing, because the sum byte is
        // not part of its own sum.
        EXPECT_EQ(e.channel.sent[0], e.channel.sent[1]);
        EXPECT_EQ(tmpl, good);
    }
}

TEST(ArmCmdIO, BrokenRepliesEndTheExchangeWithTheirStatus)
{
    Bytes badSum = armPacket(15, 1, 17, 240);
    // An exclusive-or with a value other than zero changes the byte whatever it was, so the sum is
    // certain to be wrong.
    badSum.back() ^= 0x5A;
    Bytes tooLong = armPacket(15, 1, 21, 240);      // longer than the 17-byte template
    Bytes tooShort = armPacket(15, 1, 8, 240);      // below head plus sum
    Bytes oversize = armPacket(15, 1, 17, 240);
    // Just the length field is changed; the packet still has 17 bytes and its old sum. The
    // expected message is the one for a bad length, not for a bad sum, so the length has to be
    // judged first.
    armPutU16(oversize, 4, 60000);                   // beyond the reply buffer
    // The command and the sum are right here, so the refusal comes from comparing the sub-command.
    Bytes otherSub = armPacket(15, 2, 17, 240);
    struct Case {
        const char* name;
        std::deque<Bytes> incoming;
        bool closes;
        const char* message;
    };
    const Case cases[] = {
        {"bad sum", {badSum}, false, "Check code error"},
        {"too long", {tooLong}, false, "Fail to communicate"},
        {"too short", {tooShort}, false, "Fail to communicate"},
        {"oversize", {oversize}, false, "Fail to communicate"},
        {"peer closes", {Bytes(badSum.begin(), badSum.begin() + 5)}, true, "Fail to communicate"},
        {"other sub-command", {otherSub}, false, "Some wrong in accepting information"},
    };
    for (const Case& c : cases) {
        Engine e;
        e.channel.incoming = c.incoming;
        e.channel.closeWhenDrained = c.closes;
        Bytes req = statusRequest();
        Bytes tmpl = statusTemplate();
        EXPECT_FALSE(e.io.exchangeRetry(&e.channel, req, tmpl, 1)) << c.name;
        EXPECT_EQ(e.io.getMessage().ToNarrow(), c.message) << c.name;
        EXPECT_EQ(e.channel.waits, 0) << c.name << ": the failure is known at once";
    }
}

TEST(ArmCmdIO, ShorterReplyIsZeroFilledUpToTheTemplate)
{
    Engine e(2000, replyGeneral);
    Bytes req = statusRequest();
    Bytes tmpl = statusTemplate();
    // Fills the bytes after the head with a value other than zero, so that zeros found there later
    // must have been written by the exchange.
    std::fill(tmpl.begin() + 8, tmpl.end(), 0xEE);
    e.channel.incoming = {armPacket(15, 1, 13, 240)};
    ASSERT_TRUE(e.io.exchangeRetry(&e.channel, req, tmpl, 1));
    EXPECT_EQ(armU16(tmpl, 4), 13);
    // Bytes 13 to 16 lie past the 13-byte reply but inside the 17-byte template. A caller reading
    // fields there gets zeros, not what an earlier use left behind.
    EXPECT_EQ(armU32(tmpl, 13), 0u);
}

TEST(ArmCmdIO, WithoutAHandlerOrAConnectionTheExchangeFails)
{
    struct Case {
        bool handler;
        bool sink;
        bool connected;
        const char* message;
    };
    const Case cases[] = {
        {false, true, true, "NeedResend Error"},
        {true, false, true, "socketError"},
        {true, true, false, "Failed To Connect"},
    };
    for (const Case& c : cases) {
        ScriptedChannel channel;
        if (!c.connected)
            channel.closeConnection();
        // A good reply is waiting in each case, so a failure comes from the missing handler, sink
        // or connection and not from silence.
        channel.incoming = {armPacket(15, 1, 17, 240, {0, 0, 55})};
        CKArmCmdIO io(2000);
        if (c.handler)
            io.setReplyHandler(replyGeneralFailed);
        Bytes req = statusRequest();
        Bytes tmpl = statusTemplate();
        EXPECT_FALSE(io.exchangeRetry(c.sink ? &channel : nullptr, req, tmpl, 1));
        EXPECT_EQ(io.getMessage().ToNarrow(), c.message);
    }
    // The short-form slot is separate: a sub-command handler does not serve it.
    Engine e;
    // A sub-command of -1 builds the short form, whose head has no sub-command: the status moves
    // up to offset 6 and the smallest packet has 9 bytes.
    e.channel.incoming = {armPacket(8, -1, 9, 120)};
    Bytes req(81);
    initArmShortPacket(req, 7, 81);
    Bytes tmpl(9);
    initArmShortPacket(tmpl, 8, 9);
    EXPECT_FALSE(e.io.exchangeRetryShort(&e.channel, req, tmpl, 1));
    EXPECT_EQ(e.io.getMessage().ToNarrow(), "NeedResend Error");
}

TEST(ArmCmdIO, ShortFormExchange)
{
    ScriptedChannel channel;
    // The wrapper type picks the constructor that fills the short-form slot.
    CKArmCmdIO io(ArmShortReplyHandler{replySystemParameters}, 2000);
    channel.incoming = {armPacket(8, -1, 9, -1015)};
    Bytes req(81);
    initArmShortPacket(req, 7, 81);
    // The request is command 7 and its answer is command 8. The reply is matched against the
    // template's head, so the two may differ.
    Bytes tmpl(9);
    initArmShortPacket(tmpl, 8, 9);
    // True means that a reply was accepted, not that the device is content: the status -1015 still
    // gives an error text. A caller has to look at the status or the message as well.
    ASSERT_TRUE(io.exchangeRetryShort(&channel, req, tmpl, 1));
    EXPECT_EQ(io.getMessage().ToNarrow(), "System parameter error");
    EXPECT_EQ(armS16(tmpl, 6), -1015);
}

TEST(ArmCmdIO, WaitReplyReadsStraightIntoTheTemplate)
{
    {
        // Short form: the end of a transfer, within the object's time-out.
        ScriptedChannel channel;
        CKArmCmdIO io(ArmShortReplyHandler{replyTransportOnly}, 2000);
        io.setClock([&] { return channel.now * 1000; });
        channel.incoming = {{}, {}, armPacket(4, -1, 9, 1)};
        Bytes tmpl(9);
        initArmShortPacket(tmpl, 4, 9);
        ASSERT_TRUE(io.waitReply(&channel, tmpl));
        EXPECT_EQ(armS16(tmpl, 6), 1);
        EXPECT_EQ(io.getMessage().ToNarrow(), "Operate success");
    }
    {
        // Seconds form: gives up once more than the seconds have passed.
        ScriptedChannel channel;
        CKArmCmdIO io(replyDeleteFile, 2000);
        io.setClock([&] { return channel.now * 1000; });
        Bytes tmpl(211);
        initArmPacket(tmpl, 11, 211, 3);
        int64_t start = channel.now;
        // The seconds passed here replace the object's 2000 ms, and the same rule of exceeding
        // them applies: 60 ends at 61.
        EXPECT_FALSE(io.waitReply(&channel, tmpl, 60));
        EXPECT_EQ(channel.now - start, 61);
        EXPECT_EQ(io.getMessage().ToNarrow(), "Connection overtime");
    }
    {
        // A reply longer than the template is refused, never written past it.
        ScriptedChannel channel;
        CKArmCmdIO io(replyGeneral, 2000);
        io.setClock([&] { return channel.now * 1000; });
        channel.incoming = {armPacket(11, 3, 211, 160)};
        Bytes tmpl(13);
        initArmPacket(tmpl, 11, 13, 3);
        EXPECT_FALSE(io.waitReply(&channel, tmpl, 5));
        EXPECT_EQ(io.getMessage().ToNarrow(), "Fail to communicate");
    }
    {
        ScriptedChannel channel;
        channel.closeConnection();
        CKArmCmdIO io(replyGeneral, 2000);
        // This template has no head at all, yet the message is about the connection. Its wording
        // differs from the "Failed To Connect" of an exchange.
        Bytes tmpl(13);
        EXPECT_FALSE(io.waitReply(&channel, tmpl, 5));
        EXPECT_EQ(io.getMessage().ToNarrow(), "failed to connect");
    }
}

TEST(ArmCmdIO, ReceiveBytesCollectsExactlyTheCount)
{
    {
        ScriptedChannel channel;
        CKArmCmdIO io(2000);
        io.setClock([&] { return channel.now * 1000; });
        // Three bytes, a pause and two more make up the five asked for. The last chunk must not be
        // touched, since it belongs to whatever is read next.
        channel.incoming = {{1, 2, 3}, {}, {4, 5}, {6, 7}};
        BYTE buf[5] = {};
        ASSERT_TRUE(io.receiveBytes(&channel, buf, 5));
        EXPECT_EQ(buf[4], 5);
        EXPECT_EQ(channel.incoming.front(), Bytes({6, 7})); // the rest stays for the next read
    }
    {
        ScriptedChannel channel;
        CKArmCmdIO io(2000);
        io.setClock([&] { return channel.now * 1000; });
        channel.incoming = {{1, 2, 3}};
        BYTE buf[5] = {};
        int64_t start = channel.now;
        EXPECT_FALSE(io.receiveBytes(&channel, buf, 5));
        EXPECT_EQ(io.getMessage().ToNarrow(), "Get file failed");
        // The same whole-second rule as for replies: 2000 ms ends at 3. The message is that of a
        // file transfer, though, not "Connection overtime".
        EXPECT_EQ(channel.now - start, 3);
    }
    {
        ScriptedChannel channel;
        channel.closeWhenDrained = true;
        CKArmCmdIO io(2000);
        io.setClock([&] { return channel.now * 1000; });
        channel.incoming = {{1, 2, 3}};
        BYTE buf[5] = {};
        EXPECT_FALSE(io.receiveBytes(&channel, buf, 5));
        EXPECT_EQ(channel.waits, 0) << "a closed peer ends the wait at once";
    }
}

// A file sink that records its calls and fails where told.
class RecordingSink : public CKJobExporter {
public:
    bool openOk = true, writeOk = true, closeOk = true;
    // Holds the last successful write alone: each one replaces the bytes before it, and a failed
    // one leaves them.
    Bytes written;
    int opens = 0, closes = 0;
    // The comma counts the call first and then returns the flag, so a failed open is counted too.
    bool open() override { return ++opens, openOk; }
    bool close() override { return ++closes, closeOk; }
    bool write(const void* b, int n) override
    {
        if (writeOk)
            written.assign(static_cast<const BYTE*>(b), static_cast<const BYTE*>(b) + n);
        return writeOk;
    }
};

// The sink is opened, written and closed in that order, and the message names the step that
// failed. The last case shows that a failed write is still followed by the close, as both texts
// are joined.
TEST(ArmCmdIO, WriteCommandIntoTheDebugFile)
{
    struct Case {
        bool openOk, writeOk, closeOk;
        bool result;
        const char* message;
    };
    const Case cases[] = {
        {true, true, true, true, "Operate success"},
        {false, true, true, false, "Error Start"},
        {true, true, false, false, "Error End"},
        {true, false, true, false, "Transport Error"},
        {true, false, false, false, "Transport Error andError End"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        sink.openOk = c.openOk;
        sink.writeOk = c.writeOk;
        sink.closeOk = c.closeOk;
        CKArmCmdIO io(2000);
        Bytes pause(9);
        initArmPacket(pause, 14, 9, 2);
        EXPECT_EQ(io.writeCommand(&sink, pause), c.result);
        EXPECT_EQ(io.getMessage().ToNarrow(), c.message);
        if (c.result) {
            EXPECT_EQ(sink.written, Bytes({0xAA, 0x55, 14, 0, 9, 0, 2, 0, 0x18}));
            EXPECT_EQ(sink.closes, 1);
        }
    }
    CKArmCmdIO io(2000);
    Bytes p(9);
    // The cast chooses among the overloads, which a bare null pointer could not do.
    EXPECT_FALSE(io.writeCommand(static_cast<CKJobExporter*>(nullptr), p));
    EXPECT_EQ(io.getMessage().ToNarrow(), "socketError");
    std::string path = CKArmCmdIO::debugCommandFilePath();
    EXPECT_EQ(path, platform::programFolder() + "dump/job.tmp") << "the platform's one dump folder";
    EXPECT_TRUE(std::filesystem::is_directory(platform::programFolder() + "dump"));
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the path begins with the variable's value. ORVEX_HOME has to be set for this.
    EXPECT_EQ(path.rfind(std::getenv("ORVEX_HOME"), 0), 0u) << "the dump folder is the user's, never a drive root";
}

// Keeps a copy of each packet on its own, so a test can count the appends and check one packet
// after the caller's buffer has changed.
class PacketFile : public IKPacketFile {
public:
    bool isOpen = true;
    std::vector<Bytes> packets;
    bool isFileOpen() const override { return isOpen; }
    bool appendPacket(const BYTE* p, int n) override
    {
        packets.emplace_back(p, p + n);
        return true;
    }
};

TEST(ArmCmdIO, WriteCommandAppendsToTheParameterFile)
{
    PacketFile file;
    CKArmCmdIO io(2000);
    Bytes a(13), b(13);
    initArmPacket(a, 13, 13, 15);
    initArmPacket(b, 13, 13, 17);
    EXPECT_TRUE(io.writeCommand(&file, a));
    EXPECT_TRUE(io.writeCommand(&file, b));
    ASSERT_EQ(file.packets.size(), 2u);
    // The sum is filled in for a parameter file too, as it is for a packet that is sent.
    EXPECT_TRUE(verifyChecksum(file.packets[1].data(), 13));
    // A file that is not open is refused with the same text as a sink that fails to open.
    file.isOpen = false;
    EXPECT_FALSE(io.writeCommand(&file, a));
    EXPECT_EQ(io.getMessage().ToNarrow(), "Error Start");
}

} // namespace
