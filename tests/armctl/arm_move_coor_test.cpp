// The head jog: its packets and pulse counts worked out by hand, and jogs
// against the simulator with the frames it received.
#include "orvex/armctl/arm_move_coor.h"
#include "armsim_fixture.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/settings/motor_setting.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ArmMoveCoorPackets, ContinuousRelativeAndStop)
{
    struct Case {
        uint16_t direction;
        bool relative;
        uint32_t pulses;
        Bytes bytes;
    };
    // The last byte is the 8-bit sum of all bytes before it: for the upward jog they add up to
    // 0x120, which leaves 20. The relative form uses sub-command 8 and appends the pulses low byte
    // first, so 889 becomes 79 03 00 00.
    const std::vector<Case> cases = {
        {CKArmMoveCoor::DIRECTION_UP, false, 0, {0xAA, 0x55, 0x0E, 0x00, 0x0D, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20}},
        {CKArmMoveCoor::DIRECTION_STOP, false, 0,
         {0xAA, 0x55, 0x0E, 0x00, 0x0D, 0x00, 0x06, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x1F}},
        {CKArmMoveCoor::DIRECTION_RIGHT, true, 889,
         {0xAA, 0x55, 0x0E, 0x00, 0x11, 0x00, 0x08, 0x00, 0x11, 0x00, 0x00, 0x00, 0x79, 0x03, 0x00, 0x00, 0xB3}},
    };
    for (const Case& c : cases) {
        // 17 bytes hold the longer, relative form; the returned length tells how many of them were
        // filled, 13 or 17.
        BYTE p[17] = {};
        const int n = CKArmMoveCoor::buildJogPacket(p, c.direction, c.relative, c.pulses);
        EXPECT_EQ(Bytes(p, p + n), c.bytes) << c.direction;
    }
}

TEST(ArmMoveCoorPackets, PulsesRoundHalfAwayFromZero)
{
    struct Case {
        double mm;
        UINT rp;
        double rl;
        uint32_t pulses;
    };
    // The count is |mm| x Rp / Rl, rounded. The sign is dropped because the packet carries the
    // direction separately. The 0.5 case must give 1, which rounding halves to the even number
    // would not.
    const std::vector<Case> cases = {
        {10, 6400, 72.0, 889}, // 888.89
        {-10, 6400, 72.0, 889},
        {0, 6400, 72.0, 0},
        {1, 1, 2.0, 1},  // 0.5
        {3, 1, 2.0, 2},  // 1.5
        {-1, 1, 2.0, 1}, // |-0.5|
        {2.9, 1, 4.0, 1},
        {5, 6400, 0.0, 0}, // an axis without travel does not move
    };
    for (const Case& c : cases) {
        CKMotorSetting m;
        m.m_uiRp = c.rp;
        m.m_dRl = c.rl;
        EXPECT_EQ(CKArmMoveCoor::pulsesFor(c.mm, m), c.pulses) << c.mm << " " << c.rl;
    }
}

class ArmMoveCoorJog : public ::testing::Test {
protected:
    // The default is shared by the whole process and points at a member of this fixture, so
    // TearDown must reset it before the fixture is destroyed.
    void SetUp() override { CKSocketIOJobExporter::setDefaultReachability(&m_reachable); }
    void TearDown() override { CKSocketIOJobExporter::setDefaultReachability(nullptr); }
    static armsim::Options hexOptions(std::initializer_list<const char*> faults)
    {
        armsim::Options o = withFaults(faults);
        // With this option the simulator's log lines end with the frame's bytes; without it they
        // stop after the status or the reply code.
        o.hex = true;
        return o;
    }
    CKAlwaysReachable m_reachable;
};

TEST_F(ArmMoveCoorJog, ContinuousUpStartsAndStopsOverOneConnection)
{
    Sim sim(hexOptions({}));
    CKArmMoveCoor coor;
    ASSERT_TRUE(coor.startMove(L"127.0.0.1", sim.port(), kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_UP, false, 0));
    EXPECT_TRUE(coor.isMoving());
    // A second press while the head moves sends nothing.
    EXPECT_FALSE(coor.startMove(L"127.0.0.1", sim.port(), kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_DOWN, false, 0));
    EXPECT_TRUE(coor.isMoving());
    EXPECT_TRUE(coor.stopMove(false));
    EXPECT_FALSE(coor.isMoving());
    EXPECT_FALSE(coor.hasLink());
    // The simulator logs the close on its own side, so the log is complete only after this wait.
    ASSERT_TRUE(sim.waitFor("close 1"));
    // One open and one close show that start and stop share a connection, and the refused second
    // press leaves no frame between them. The reply code 240 is the f0 in the answer.
    const std::vector<std::string> expected = {
        "open 1",
        "rx 14/6 13 ok aa550e000d0006000000000020",
        "tx 14/6 13 240 aa550e000d000600f000000010",
        "rx 14/6 13 ok aa550e000d000600ff0000001f",
        "tx 14/6 13 240 aa550e000d000600f000000010",
        "close 1",
    };
    EXPECT_EQ(sim.lines(), expected);
}

TEST_F(ArmMoveCoorJog, RelativeRightAsksItsPulses)
{
    Sim sim(hexOptions({}));
    CKMotorSetting x; // 6400 pulses per 72 mm
    CKArmMoveCoor coor;
    ASSERT_TRUE(coor.startMove(L"127.0.0.1", sim.port(), kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_RIGHT, true,
                               CKArmMoveCoor::pulsesFor(10, x)));
    // The flag has to match the start, because the stop is sent in the same form: 17 bytes,
    // direction FF and zero pulses.
    EXPECT_TRUE(coor.stopMove(true));
    ASSERT_TRUE(sim.waitFor("close 1"));
    auto lines = sim.lines();
    ASSERT_EQ(lines.size(), 6u);
    // 10 mm x 6400 / 72 rounds to 889, or 0x379, seen here as 79030000.
    EXPECT_EQ(lines[1], "rx 14/8 17 ok aa550e00110008001100000079030000b3");
    EXPECT_EQ(lines[3], "rx 14/8 17 ok aa550e0011000800ff0000000000000025");
}

TEST_F(ArmMoveCoorJog, ARefusedStartLeavesNothingOpenAndTheReleaseSendsNothing)
{
    // The fault answers one start request with -1016 in place of the 240 of an accepted one.
    Sim sim(withFaults({"code,group=14,sub=6,value=-1016,count=1"}));
    CKArmMoveCoor coor;
    EXPECT_FALSE(coor.startMove(L"127.0.0.1", sim.port(), kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_LEFT, false, 0));
    EXPECT_FALSE(coor.isMoving());
    EXPECT_FALSE(coor.hasLink());
    ASSERT_TRUE(sim.waitFor("close 1"));
    // Nothing is moving after the refusal, so releasing the button reports false and must not open
    // a new connection.
    EXPECT_FALSE(coor.stopMove(false));
    // Gives a frame sent by mistake time to reach the log before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> expected = {"open 1", "rx 14/6 13 ok", "fault code", "tx 14/6 13 -1016", "close 1"};
    EXPECT_EQ(sim.lines(), expected);
}

TEST_F(ArmMoveCoorJog, DestroyedWhileMovingStopsTheHeadAndCloses)
{
    Sim sim;
    {
        // The inner scope ends while the head still moves, so the destructor has to send the
        // second 14/8 frame and close the link.
        CKArmMoveCoor coor;
        ASSERT_TRUE(coor.startMove(L"127.0.0.1", sim.port(), kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_DOWN, true, 5));
    }
    ASSERT_TRUE(sim.waitFor("close 1"));
    const std::vector<std::string> expected = {"open 1",         "rx 14/8 17 ok", "tx 14/8 13 240",
                                               "rx 14/8 17 ok",  "tx 14/8 13 240", "close 1"};
    EXPECT_EQ(sim.lines(), expected);
}

TEST_F(ArmMoveCoorJog, NoControllerNoLink)
{
    std::unique_ptr<Sim> gone = std::make_unique<Sim>();
    // The port is taken from a running simulator that is then destroyed, so it is a valid number
    // with no simulator behind it.
    const int port = gone->port();
    gone.reset();
    CKArmMoveCoor coor;
    EXPECT_FALSE(coor.startMove(L"127.0.0.1", port, kLinkTimeoutMs, CKArmMoveCoor::DIRECTION_UP, false, 0));
    EXPECT_FALSE(coor.hasLink());
    EXPECT_FALSE(coor.stopMove(false));
}

} // namespace
