// The RD connection of a device on a virtual clock: how many tries, how long,
// what the communication log says, and that the windows repaint while it
// waits between tries.
#include "app_test_support.h"
#include "orvex/settings/comm_log.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/local_time.h"
#include "platform/paint_pump.h"
#include "rdcam/virtual_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

class RdConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        // 2024-03-05 07:08:09 UTC.
        platform::setClockHook([] { return int64_t{1709622489} * 1000000; });
        std::filesystem::remove(platform::mapPath(getCommLogPath().GetString()));
        rdcam::resetVirtualController();
        device = new CKDevice(52220000, L"rd");
        device->setIpAddress(0xC0A80A64u);  // 192.168.10.100
        device->getNetSetting()->m_iConnectType = 0;  // the USB form of the log entries
        setting.addDevice(device);
        setting.setCurrentDevice(0);
    }
    void TearDown() override
    {
        platform::setClockHook(nullptr);
        rdcam::resetVirtualController();
    }

    // The log as ASCII lines of text, after its byte-order mark.
    std::string log()
    {
        const std::string bytes = apptest::bytesOf(getCommLogPath());
        if (bytes.size() < 2 || bytes.compare(0, 2, "\xff\xfe") != 0)
            return "<no byte-order mark>";
        std::string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i];
        return text;
    }

    static std::string failedTry(const std::string& result)
    {
        return "2024-3-5-07:08:09 Connect-USB \r\nResult: " + result + " Fail->Sleep 150ms\r\n";
    }
    static std::string total(const std::string& outcome)
    {
        return "2024-3-5-07:08:09 Connect-USB \r\nTotal: ->192.168.10.100 " + outcome + "\r\n\r\n";
    }

    platform::VirtualClock clock;
    platform::ScopedTickClock installed{clock};
    CKSetting setting;
    CKDevice* device = nullptr;
};

} // namespace

TEST_F(RdConnect, FifteenTriesWhenEachFailsAtOnce)
{
    rdcam::failNextOpens(100);
    EXPECT_FALSE(device->connectRd());
    EXPECT_FALSE(device->isRdConnected());
    EXPECT_EQ(rdcam::virtualState().opens, 15);
    std::string expected;
    for (int i = 0; i < 15; ++i)
        expected += failedTry("0ms ");  // no time passed: no load text
    expected += total("2250ms OverTime");
    EXPECT_EQ(log(), expected);
}

// A damaged controller state refuses every try; the waits between them go
// through the installed clock (no real time passes).
TEST_F(RdConnect, ADamagedStateIsTriedFifteenTimesOnTheClock)
{
    const std::string path = rdcam::controllerStatePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "RDCONTROLLER 1\ncounter xlength nan\n";
    rdcam::reloadVirtualController();
    EXPECT_FALSE(device->connectRd());
    EXPECT_EQ(rdcam::virtualState().opens, 15);
    EXPECT_EQ(clock.sleptMilliseconds(), 15 * 150u);
    std::filesystem::remove(path);
    rdcam::reloadVirtualController();
}

TEST_F(RdConnect, ThreeTriesWhenEachTakesTwoAndAHalfSeconds)
{
    rdcam::failNextOpens(100);
    rdcam::setOpenDelay(2600);
    clock.setLoad(37);
    EXPECT_FALSE(device->connectRd());
    EXPECT_EQ(rdcam::virtualState().opens, 3);
    EXPECT_EQ(log(), failedTry("2600ms CPU 37% ") + failedTry("2600ms CPU 37% ") + total("8100ms OverTime"));
    EXPECT_EQ(clock.sleptMilliseconds(), 2 * 150u + 3 * 2600u);
}

TEST_F(RdConnect, ASuccessfulTryWritesOnlyTheTotal)
{
    rdcam::failNextOpens(2);
    EXPECT_TRUE(device->connectRd());
    EXPECT_TRUE(device->isRdConnected());
    EXPECT_EQ(log(), failedTry("0ms ") + failedTry("0ms ") + total("300ms Success"));
    const rdcam::VirtualState state = rdcam::virtualState();
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.address, "192.168.10.100");
    EXPECT_EQ(state.linkType, 0);
    EXPECT_EQ(state.port, 0);  // an RD device's port starts at 0
    EXPECT_TRUE(device->closeRd());
    EXPECT_FALSE(rdcam::virtualState().open);
    EXPECT_TRUE(device->isRdConnected());  // closing leaves the flag
}

TEST_F(RdConnect, AnotherAddressIsRefusedAndOwnControllersTryNothing)
{
    device->setIpAddress(0xC0A80A65u);  // 192.168.10.101
    EXPECT_FALSE(device->connectRd());
    EXPECT_EQ(rdcam::virtualState().opens, 15);
    EXPECT_EQ(rdcam::virtualState().address, "192.168.10.101");

    rdcam::resetVirtualController();
    CKDevice own(56140000, L"own");
    EXPECT_FALSE(own.connectRd());
    EXPECT_FALSE(own.closeRd());
    EXPECT_EQ(rdcam::virtualState().opens, 0);
    EXPECT_EQ(rdcam::virtualState().closes, 0);
}

// The tries run on the interface thread: each pause between two of them
// (150 ms, two slices of the paint pump's wait) repaints the windows, so an
// operator's command against a wrong address keeps the window painted
// through all fifteen tries. A worker's connect runs no pump.
TEST_F(RdConnect, TheWindowsRepaintInEveryPauseBetweenTries)
{
    rdcam::failNextOpens(100);
    std::vector<int> opensAtEachPaint;
    const platform::PaintPump previous =
        platform::setPaintPump([&] { opensAtEachPaint.push_back(rdcam::virtualState().opens); });
    EXPECT_FALSE(device->connectRd());
    std::vector<int> expected;
    for (int open = 1; open <= 15; ++open)
        expected.insert(expected.end(), {open, open});
    EXPECT_EQ(opensAtEachPaint, expected);
    EXPECT_EQ(clock.sleptMilliseconds(), 15 * 150u) << "the pauses keep their length";

    opensAtEachPaint.clear();
    rdcam::resetVirtualController();
    rdcam::failNextOpens(100);
    std::thread([&] { EXPECT_FALSE(device->connectRd()); }).join();
    EXPECT_TRUE(opensAtEachPaint.empty());
    platform::setPaintPump(previous);
}
