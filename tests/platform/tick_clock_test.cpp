// The elapsed-time clock: processor times from /proc/stat, and the virtual
// clock that tests install in place of the system's.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

uint64_t value(const FILETIME& t)
{
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

TEST(TickClock, ProcStatTimes)
{
    uint64_t idle = 0, kernel = 0, user = 0;
    // user 100, nice 20, system 30, idle 400, iowait 50, irq 6, softirq 7,
    // steal 8 ticks at 100 Hz: idle 4.5 s, kernel 5.01 s, user 1.2 s.
    ASSERT_TRUE(platform::parseProcStatTimes("cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4\n", 100, idle, kernel,
                                             user));
    EXPECT_EQ(idle, 45000000u);
    EXPECT_EQ(kernel, 50100000u);
    EXPECT_EQ(user, 12000000u);
    // Four fields (old kernels) are enough; a 250 Hz tick is 40000 units.
    ASSERT_TRUE(platform::parseProcStatTimes("cpu 1 0 1 2", 250, idle, kernel, user));
    EXPECT_EQ(idle, 80000u);
    EXPECT_EQ(kernel, 120000u);
    EXPECT_EQ(user, 40000u);
    // Counts of a long-running machine do not overflow on the way.
    ASSERT_TRUE(platform::parseProcStatTimes("cpu 0 0 0 18446744073 0", 100, idle, kernel, user));
    EXPECT_EQ(idle, 1844674407300000u);
    for (const char* bad : {"", "intr 1 2 3 4", "cpu 1 2 3", "cpu0 1 2 3 4", "cpu x y z w"})
        EXPECT_FALSE(platform::parseProcStatTimes(bad, 100, idle, kernel, user)) << bad;
}

TEST(TickClock, SystemTimesOfThisMachine)
{
    FILETIME idle{}, kernel{}, user{};
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    EXPECT_GE(value(kernel), value(idle));
    EXPECT_GT(value(kernel) + value(user), 0u);
}

TEST(TickClock, VirtualClockReplacesTicksSleepAndTimes)
{
    platform::VirtualClock clock(1000);
    clock.setLoad(25);
    {
        platform::ScopedTickClock installed(clock);
        EXPECT_EQ(GetTickCount64(), 1000u);
        Sleep(5000);
        clock.advance(100);
        EXPECT_EQ(GetTickCount(), 6100u);
        EXPECT_EQ(clock.sleptMilliseconds(), 5000u);
        FILETIME idle{}, kernel{}, user{};
        ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
        EXPECT_EQ(value(kernel), 51000000u);  // 5.1 s, idle included
        EXPECT_EQ(value(idle), 38250000u);    // 75 % of it
        EXPECT_EQ(value(user), 0u);
    }
    // Removed again: the system's clock runs on its own.
    EXPECT_NE(GetTickCount64(), 6100u);
}

TEST(TickClock, AVirtualSleepCostsNoRealTime)
{
    // A day's sleep on the virtual clock ends long before a real day: the
    // wait below is far beyond any loaded machine and far below the sleep.
    // Should the sleep wait for real, the clock and the thread are left to
    // run out rather than be destroyed under it.
    auto* clock = new platform::VirtualClock(0);
    platform::setTickClock(clock);
    constexpr DWORD kDay = 24u * 3600u * 1000u;
    auto slept = std::make_shared<std::promise<void>>();
    std::future<void> done = slept->get_future();
    std::thread([slept] {
        Sleep(kDay);
        slept->set_value();
    }).detach();
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        platform::setTickClock(nullptr);
        FAIL() << "Sleep on the virtual clock waited for real";
    }
    EXPECT_EQ(GetTickCount64(), uint64_t{kDay});
    EXPECT_EQ(clock->sleptMilliseconds(), uint64_t{kDay});
    platform::setTickClock(nullptr);
    delete clock;
}

} // namespace
