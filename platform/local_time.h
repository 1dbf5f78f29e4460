// Time of day: the system time structure, the local and UTC clock, tick
// counts, Sleep and the framework's CTime. Tests can fix the clock with
// platform::setClockHook, so time stamps in files are predictable.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <ctime>
#include <functional>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
// Milliseconds since an arbitrary start (a monotonic clock; never hooked).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);

namespace platform {
// The wall clock the calls above and CTime read, as microseconds since
// 1970-01-01 UTC; an empty function restores the system clock.
void setClockHook(std::function<int64_t()> hook);
int64_t nowMicroseconds();
} // namespace platform

// A point in time to the second, as the framework's CTime.
class CTime {
public:
    CTime() = default;
    explicit CTime(int64_t time) : m_time(time) {}
    // Local date and time; fields out of range are carried over as mktime
    // does (month 13 is January of the next year).
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();

    int64_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday .. 7 Saturday
    // strftime conversions in the C locale ("%Y-%m-%d %H:%M:%S").
    CString Format(LPCTSTR format) const;

    bool operator==(const CTime&) const = default;
    auto operator<=>(const CTime&) const = default;

private:
    std::tm local() const;
    int64_t m_time = 0;
};
