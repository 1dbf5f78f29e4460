// The RD library's connection calls against its virtual controller, with
// the controller's planned failures and delays on a virtual clock.
#include "rdcam/virtual_controller.h"
#include "platform/local_time.h"
#include "rdcam/rdcam.h"

#include <gtest/gtest.h>

namespace {

// Fixture for the connection calls. The controller is global, so it is reset on both sides of a
// test: the counts of opens and closes, the delay and the planned failures would otherwise carry
// over.
class VirtualController : public ::testing::Test {
protected:
    void SetUp() override { rdcam::resetVirtualController(); }
    void TearDown() override { rdcam::resetVirtualController(); }
    // Must stand before the guard that installs it, so that it is destroyed after it.
    platform::VirtualClock clock;
    platform::ScopedTickClock installed{clock};
};

TEST_F(VirtualController, AnswersAtItsAddressOnAnyPort)
{
    struct Case {
        int linkType;
        int port;
        const char* address;
        RD_STATUS expected;
    };
    // Link type and port may vary, but the address must match as a whole: 192.168.10.1000 begins
    // with the right one and is still refused. Null is an argument error, not a failed connection.
    const Case cases[] = {
        {1, 50200, "192.168.10.100", RD_OK},
        {1, 1, "192.168.10.100", RD_OK},
        {0, 0, "192.168.10.100", RD_OK},
        {1, 50200, "192.168.10.101", RD_ERR_CONNECT},
        {1, 50200, "192.168.10.1000", RD_ERR_CONNECT},
        {1, 50200, "", RD_ERR_CONNECT},
        {1, 50200, nullptr, RD_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        rdcam::resetVirtualController();
        // The message needs the check for null, as a null char pointer must not be streamed.
        EXPECT_EQ(RD_Open(c.linkType, c.port, c.address), c.expected) << (c.address ? c.address : "null");
        const rdcam::VirtualState state = rdcam::virtualState();
        EXPECT_EQ(state.open, c.expected == RD_OK);
        if (c.expected == RD_OK) {
            EXPECT_EQ(state.port, c.port);
            EXPECT_EQ(state.linkType, c.linkType);
            EXPECT_EQ(RD_Close(), RD_OK);
        }
        // After a successful open this is the second close, after a failed one the first; neither
        // has a connection to end.
        EXPECT_EQ(RD_Close(), RD_ERR_NOT_OPEN);
    }
}

TEST_F(VirtualController, OneConnectionAtATime)
{
    ASSERT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_OK);
    ASSERT_EQ(RD_Open(1, 50201, "192.168.10.100"), RD_OK);  // drops the first
    rdcam::VirtualState state = rdcam::virtualState();
    EXPECT_EQ(state.opens, 2);
    // The close that the second open implies is counted, though RD_Close was never called.
    EXPECT_EQ(state.closes, 1);
    EXPECT_EQ(state.port, 50201);
    // A failed open leaves no connection behind.
    EXPECT_EQ(RD_Open(1, 50200, "10.0.0.1"), RD_ERR_CONNECT);
    state = rdcam::virtualState();
    EXPECT_FALSE(state.open);
    EXPECT_EQ(state.closes, 2);
    // The state holds the address last tried, even though that open failed.
    EXPECT_EQ(state.address, "10.0.0.1");
}

TEST_F(VirtualController, PlannedFailuresAndDelaysSpendVirtualTime)
{
    rdcam::setOpenDelay(2600);
    rdcam::failNextOpens(2);
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_ERR_CONNECT);
    // A planned failure takes the full delay, like a slow connection that fails in the end.
    EXPECT_EQ(GetTickCount64(), 2600u);
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_ERR_CONNECT);
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_OK);
    // Three opens at 2600 ms each, two failed and one successful, make 7800.
    EXPECT_EQ(GetTickCount64(), 7800u);
    EXPECT_EQ(RD_Close(), RD_OK);
    // Another address is refused at once, whatever the delay.
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.7"), RD_ERR_CONNECT);
    EXPECT_EQ(GetTickCount64(), 7800u);
    // Failures without a delay answer at once; the plan runs out.
    rdcam::setOpenDelay(0);
    rdcam::failNextOpens(1);
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_ERR_CONNECT);
    EXPECT_EQ(RD_Open(1, 50200, "192.168.10.100"), RD_OK);
    EXPECT_EQ(GetTickCount64(), 7800u);
    // Attempts are counted, not connections: three with the delay, one to the other address and
    // two without delay.
    EXPECT_EQ(rdcam::virtualState().opens, 6);
}

} // namespace
