// Hidden processes by argument vector, and the clock.
#include "platform/local_time.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(Process, ArgumentsReachTheProgramUnchanged)
{
    std::string out;
    // A shell would expand these; an argument vector passes them as they are.
    platform::ProcessResult r =
        platform::runProcess({"printf", "%s|", "$HOME", "a b", "; echo injected", "*"}, 300000, &out);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(out, "$HOME|a b|; echo injected|*|");
}

TEST(Process, ExitCodesTimeOutsAndMissingPrograms)
{
    EXPECT_EQ(platform::runProcess({"sh", "-c", "exit 7"}, 300000).exitCode, 7);
    // Ended at the time-out, not when the program ends: at least the
    // time-out, far less than the program's two minutes (the upper bound
    // leaves a loaded machine 300 times the time-out).
    auto start = GetTickCount64();
    platform::ProcessResult slow = platform::runProcess({"sleep", "120"}, 200);
    const uint64_t waited = GetTickCount64() - start;
    EXPECT_TRUE(slow.started);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_GE(waited, 200u);
    EXPECT_LT(waited, 60000u);
    platform::ProcessResult missing = platform::runProcess({"/no/such/program"}, 1000);
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error, 0);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"print", L"/", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", L"/no/such/file.pdf", nullptr, nullptr, 1)),
              SE_ERR_FNF);
}

TEST(LocalTime, ClockHookFixesTheTime)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-02-29 23:59:58.250 UTC, a Thursday.
    platform::setClockHook([] { return int64_t{1709251198} * 1000000 + 250000; });
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2024);
    EXPECT_EQ(t.wMonth, 2);
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wDayOfWeek, 4);
    EXPECT_EQ(t.wHour, 23);
    EXPECT_EQ(t.wMinute, 59);
    EXPECT_EQ(t.wSecond, 58);
    EXPECT_EQ(t.wMilliseconds, 250);
    CTime now = CTime::GetCurrentTime();
    EXPECT_EQ(now.GetTime(), 1709251198);
    EXPECT_EQ(std::wstring(now.Format(L"%Y-%m-%d %H:%M:%S")), L"2024-02-29 23:59:58");
    EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0).GetYear(), 2025);
    EXPECT_EQ(now.GetDayOfWeek(), 5);
    platform::setClockHook(nullptr);
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);
}

} // namespace
