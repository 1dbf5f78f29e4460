// The link against the controller simulator on loopback: fault injection
// seen through the engine's messages, run control, downloads with their
// job-file sum check, parameter blocks and the simulator's event lines.
#include "armsim_fixture.h"
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_file_list.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "platform/message_box.h"
#include "scripted_channel.h"
#include "tools/armsim/armsim_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A connected link to the simulator.
struct Link {
    CKAlwaysReachable reachable;
    CKSocketIOJobExporter sink;
    CKArmCmdIO io;
    Link(int port, UINT timeoutMs = kLinkTimeoutMs)
        : sink(CString(L"127.0.0.1"), port, static_cast<int>(timeoutMs)), io(timeoutMs)
    {
        sink.setReachability(&reachable);
        EXPECT_TRUE(sink.connect(true));
    }
    ~Link() { sink.closeConnection(); }

    // One exchange in the sub-command form; the template comes back.
    bool exchange(int group, int sub, Bytes payload, int replyLength, ArmReplyHandler handler, Bytes* reply = nullptr,
                  int tries = 1, int replySub = -1)
    {
        Bytes req(9 + payload.size());
        initArmPacket(req, static_cast<uint16_t>(group), static_cast<uint16_t>(req.size()), static_cast<uint16_t>(sub));
        std::copy(payload.begin(), payload.end(), req.begin() + 8);
        Bytes tmpl(static_cast<size_t>(replyLength));
        initArmPacket(tmpl, static_cast<uint16_t>(group), static_cast<uint16_t>(replyLength),
                      static_cast<uint16_t>(replySub >= 0 ? replySub : sub));
        io.setReplyHandler(handler);
        bool ok = io.exchangeRetry(&sink, req, tmpl, tries);
        if (reply != nullptr)
            *reply = tmpl;
        return ok;
    }
    std::string message() const { return io.getMessage().ToNarrow(); }

    uint32_t state()
    {
        Bytes r;
        EXPECT_TRUE(exchange(15, 1, {}, 17, replyGeneralFailed, &r)) << message();
        return armU32(r, 12);
    }
};

TEST(ArmsimLink, FaultsAsTheEngineReportsThem)
{
    struct Case {
        const char* fault;
        int tries;
        bool ok;
        const char* message;
        size_t requests;  // requests the simulator received
    };
    const Case cases[] = {
        {"drop,group=15", 1, false, "Connection overtime", 1},
        {"short,group=15,sub=1", 1, false, "Connection overtime", 1},
        {"badsum", 1, false, "Check code error", 1},
        {"wronggroup", 1, false, "Some wrong in accepting information", 1},
        {"wronggroup,count=1", 2, true, "Operation is successful", 2},
        {"disconnect", 1, false, "Fail to communicate", 1},
        {"oversize", 1, false, "Fail to communicate", 1},
        {"delay,ms=300", 1, true, "Operation is successful", 1},
        {"refuse", 1, false, "Fail to communicate", 0},  // closed before any request is read
        {"drop,group=13", 1, true, "Operation is successful", 1}, // another group: untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const bool timesOut = std::string(c.message) == "Connection overtime";
        Sim sim(withFaults({c.fault}));
        // A reply that never comes is waited for on a simulated clock that
        // moves 50 ms at every look, so the 900 ms time-out costs no real
        // second; every other case has the real clock and a time-out no
        // loaded machine reaches.
        Link link(sim.port(), timesOut ? 900u : static_cast<UINT>(kLinkTimeoutMs));
        int64_t simulatedMs = 0;
        if (timesOut)
            link.io.setClock([&simulatedMs] { return simulatedMs += 50; });
        Bytes r;
        EXPECT_EQ(link.exchange(15, 1, {}, 17, replyGeneralFailed, &r, c.tries), c.ok);
        EXPECT_EQ(link.message(), c.message);
        if (timesOut) {
            // One whole second of the clock, wherever in a second the wait
            // began, and not much more.
            EXPECT_GE(simulatedMs, 1000);
            EXPECT_LT(simulatedMs, 2000);
        }
        const std::string text = c.fault;
        const std::string logged = "fault " + text.substr(0, text.find(','));
        if (text != "drop,group=13")
            EXPECT_TRUE(sim.waitFor(logged));
        else
            EXPECT_FALSE(sim.saw(logged));
        EXPECT_EQ(sim.waitForCount("rx 15/1 ", c.requests), c.requests);
    }
}

TEST(ArmsimLink, StatusOfAFreshControllerAndAGivenState)
{
    {
        Sim sim;
        Link link(sim.port());
        Bytes r;
        ASSERT_TRUE(link.exchange(15, 1, {}, 17, replyGeneralFailed, &r));
        EXPECT_EQ(armS16(r, 8), 240);
        EXPECT_EQ(armU16(r, 10), 0);
        EXPECT_EQ(armU32(r, 12), 55u);
        ASSERT_TRUE(link.exchange(13, 5, {}, 17, replyRunState));
        EXPECT_EQ(link.message(), "System is on wait status");
        auto lines = sim.lines();
        const std::vector<std::string> expected = {"open 1", "rx 15/1 9 ok", "tx 15/1 17 240", "rx 13/5 9 ok",
                                                   "tx 13/5 17 240"};
        EXPECT_EQ(lines, expected);
    }
    {
        armsim::Options o;
        std::vector<std::string> args = {"--port", "0", "--state", "12,detail=16"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        std::string error;
        ASSERT_TRUE(armsim::parseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
        Sim sim(o);
        Link link(sim.port());
        Bytes r;
        ASSERT_TRUE(link.exchange(15, 1, {}, 17, replyGeneralFailed, &r));
        EXPECT_EQ(armU16(r, 10), 16);
        EXPECT_EQ(armU32(r, 12), 12u);
    }
}

// Creates a file on the controller, streams it and waits for the verdict.
int download(Link& link, const std::string& name, const Bytes& data)
{
    Bytes req(33);
    initArmShortPacket(req, 1, 33);
    std::copy(name.begin(), name.end(), req.begin() + 8);
    armPutU32(req, 28, static_cast<uint32_t>(data.size()));
    Bytes tmpl(9);
    initArmShortPacket(tmpl, 2, 9);
    link.io.setShortReplyHandler(replyCreateJobFile);
    EXPECT_TRUE(link.io.exchangeRetryShort(&link.sink, req, tmpl, 1)) << link.message();
    EXPECT_TRUE(link.sink.writeAndCount(data.data(), static_cast<int>(data.size())));
    Bytes end(9);
    initArmShortPacket(end, 4, 9);
    link.io.setShortReplyHandler(replyTransportOnly);
    EXPECT_TRUE(link.io.waitReply(&link.sink, end)) << link.message();
    return armS16(end, 6);
}

// A job file: the last two bytes hold the low 16 bits of the sum of all
// others, high byte first.
Bytes jobFile(size_t size, bool rightSum)
{
    Bytes data(size);
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < size; ++i) {
        data[i] = static_cast<BYTE>(i * 31 + 7);
        sum += data[i];
    }
    if (!rightSum)
        sum += 1;
    data[size - 2] = static_cast<BYTE>(sum >> 8);
    data[size - 1] = static_cast<BYTE>(sum);
    return data;
}

TEST(ArmsimLink, DownloadsAreCheckedStoredAndListed)
{
    Sim sim;
    // The verdict on a large file comes once the simulator has summed it all.
    Link link(sim.port());
    EXPECT_EQ(download(link, "small", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 0);
    EXPECT_EQ(download(link, "job1", jobFile(600, true)), 0);
    // Far more than a socket buffer: the non-blocking sends wait for room.
    EXPECT_EQ(download(link, "big", jobFile(3000000, true)), 0);
    EXPECT_EQ(download(link, "job2", jobFile(600, false)), 1);
    EXPECT_TRUE(sim.saw("file 4 \"job2\" 600 complete"));
    EXPECT_TRUE(sim.saw("tx 4/- 9 1"));

    // Group 3 repeats the last verdict.
    Bytes req(9), end(9);
    initArmShortPacket(req, 3, 9);
    armPutU16(req, 6, 1);
    initArmShortPacket(end, 4, 9);
    link.io.setShortReplyHandler(replyTransportOnly);
    ASSERT_TRUE(link.io.exchangeRetryShort(&link.sink, req, end, 1));
    EXPECT_EQ(armS16(end, 6), 1);

    std::vector<CKArmFileRecord> records;
    ASSERT_TRUE(readArmFileList(link.io, &link.sink, records)) << link.message();
    ASSERT_EQ(records.size(), 3u); // the damaged job was not kept
    EXPECT_EQ(records[0].getName().ToNarrow(), "small");
    EXPECT_EQ(records[1].getName().ToNarrow(), "job1");
    EXPECT_EQ(records[1].getIndex(), 1u);
    EXPECT_EQ(records[1].getSize(), 600);
    EXPECT_EQ(records[2].getSize(), 3000000);
}

TEST(ArmsimLink, RunPauseResumeStop)
{
    Sim sim(withFaults({}, 1000));
    Link link(sim.port());
    EXPECT_EQ(download(link, "job", Bytes{1, 2, 3}), 0);
    EXPECT_FALSE(link.exchange(11, 2, {5, 0, 0, 0}, 13, replyRunFile)); // no file 5
    EXPECT_EQ(link.message(), "Fail to run file");
    EXPECT_FALSE(link.exchange(14, 2, {}, 13, replyGeneralFailed)); // nothing runs yet
    ASSERT_TRUE(link.exchange(11, 2, {0, 0, 0, 0}, 13, replyRunFile)) << link.message();
    EXPECT_EQ(link.state(), 2u);
    ASSERT_TRUE(link.exchange(14, 2, {}, 13, replyGeneralFailed));
    EXPECT_EQ(link.state(), 3u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // paused: the run does not end
    EXPECT_EQ(link.state(), 3u);
    ASSERT_TRUE(link.exchange(14, 3, {}, 13, replyGeneralFailed));
    EXPECT_EQ(link.state(), 2u);
    // Running until the simulator's second of work is over, however long
    // a loaded machine takes to get there; then the end is reported once.
    uint32_t state = 2;
    for (int polls = 0; state == 2 && polls < 3000; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = link.state();
    }
    EXPECT_EQ(state, 4u);
    EXPECT_EQ(link.state(), 55u);

    ASSERT_TRUE(link.exchange(11, 2, {0, 0, 0, 0}, 13, replyRunFile));
    ASSERT_TRUE(link.exchange(14, 4, {}, 13, replyStopTask));
    EXPECT_EQ(link.message(), "Stopping task successfully");
    ASSERT_TRUE(link.exchange(13, 5, {}, 17, replyRunState));
    EXPECT_EQ(link.message(), "System stops work");
    EXPECT_EQ(link.state(), 55u);
}

TEST(ArmsimLink, ParameterBlocksReadBackWhatWasWritten)
{
    Sim sim;
    Link link(sim.port());
    Bytes block(20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(0xA0 + i);
    ASSERT_TRUE(link.exchange(12, 11, block, 13, replyGeneral)) << link.message();
    Bytes r;
    ASSERT_TRUE(link.exchange(12, 12, {}, 33, replyGeneral, &r)) << link.message();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), r.begin() + 12));

    ASSERT_TRUE(link.exchange(12, 13, block, 13, replySetHead));
    ASSERT_TRUE(link.exchange(12, 14, {}, 25, replyGetHead, &r));
    EXPECT_EQ(link.message(), "Getting the head of laser successfully");
    // The head read answers the last head write's head code (two bytes at
    // the write's offset 16), minimum interval and interval (offsets 20 and
    // 24) at 12, 16 and 20.
    EXPECT_EQ(r[12], 0xA8);
    EXPECT_EQ(r[13], 0xA9);
    EXPECT_EQ(r[14], 0);
    EXPECT_EQ(r[16], 0xAC);
    EXPECT_EQ(r[23], 0xB3);
    ASSERT_TRUE(link.exchange(12, 19, {1, 2}, 13, replySetZOrigin));
    ASSERT_TRUE(link.exchange(12, 20, {}, 21, replyGetZOrigin, &r));
    EXPECT_EQ(r[12], 1);

    // The speed-curve start answers with sub-command 4 and the total.
    ASSERT_TRUE(link.exchange(15, 3, {}, 17, replySpeedCurveStart, &r, 1, 4)) << link.message();
    EXPECT_EQ(armU32(r, 12), 24u);
}

TEST(ArmsimLink, DamagedAndUnknownRequestsChangeNothing)
{
    Sim sim;
    Link link(sim.port());
    // Set origin control with a wrong sum: the reply it would get, refused.
    Bytes req(13);
    initArmPacket(req, 13, 13, 1);
    armPutU32(req, 8, 3);
    fillChecksum(req.data(), 13);
    req[12] ^= 0xFF;
    ASSERT_TRUE(link.sink.write(req.data(), 13));
    Bytes r(17);
    initArmPacket(r, 13, 17, 1);
    link.io.setReplyHandler(replyOriginMode);
    EXPECT_FALSE(link.io.waitReply(&link.sink, r, 2));
    EXPECT_EQ(link.message(), "Wrong data");
    EXPECT_EQ(armU16(r, 4), 17);
    EXPECT_EQ(armU32(r, 12), 0u);
    EXPECT_TRUE(sim.saw("rx 13/1 13 badsum"));
    ASSERT_TRUE(link.exchange(13, 2, {}, 17, replyGeneral, &r));
    EXPECT_EQ(armU32(r, 12), 0u);

    EXPECT_FALSE(link.exchange(42, 3, {}, 11, replyGeneral, &r));
    EXPECT_EQ(link.message(), "Wrong data");
    EXPECT_TRUE(sim.saw("tx 42/3 11 -1035"));
}

TEST(ArmsimLink, ManyConnectionsAtOnce)
{
    Sim sim;
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            Link link(sim.port());
            for (int k = 0; k < 5; ++k)
                if (link.exchange(15, 1, {}, 17, replyGeneralFailed))
                    ++good;
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(good.load(), 20);
}

TEST(ArmFileList, MoreRecordsThanTheControllerHoldsAreRefused)
{
    ScriptedChannel ch;
    CKArmCmdIO io(2000);
    io.setClock([&] { return ch.now * 1000; });
    Bytes reply = armPacket(11, 1, 25, 140);
    armPutU32(reply, 20, 100);
    fillChecksum(reply.data(), 25);
    ch.incoming = {reply, Bytes(72 * 100, 0x41)};
    std::vector<CKArmFileRecord> records;
    EXPECT_FALSE(readArmFileList(io, &ch, records));
    EXPECT_EQ(io.getMessage().ToNarrow(), "Get file failed");
    EXPECT_TRUE(records.empty());
}

} // namespace
