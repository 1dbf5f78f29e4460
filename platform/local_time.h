// Time of day: the system time structure, the local and UTC clock, tick
// counts, Sleep, the processor times and the framework's CTime. Tests can
// fix the wall clock with platform::setClockHook, so time stamps in files are
// predictable, and replace the elapsed-time clock (ticks, Sleep, processor
// times) by a platform::VirtualClock, so waits cost no real time.
#pragma once

#include "platform/cstring.h"
#include "platform/folders.h"
#include "platform/types.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>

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
// Milliseconds since an arbitrary start (a monotonic clock), and a wait;
// both go through the installed elapsed-time clock (platform::setTickClock).
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);
// The processor times since the system started, summed over every
// processor, in 100 ns units: idle, kernel (which includes the idle time)
// and user. FALSE when they cannot be read.
BOOL GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime);

namespace platform {
// The wall clock the calls above and CTime read, as microseconds since
// 1970-01-01 UTC; an empty function restores the system clock.
void setClockHook(std::function<int64_t()> hook);
int64_t nowMicroseconds();

// The elapsed-time clock behind GetTickCount64, Sleep and GetSystemTimes.
// Times are 100 ns units.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual uint64_t milliseconds() = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
    virtual bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) = 0;
};
// Installs a clock for the whole process (not owned; it must outlive its
// use); nullptr restores the system's (steady clock, real sleep, /proc/stat).
void setTickClock(TickClock* clock);

// A clock that moves only when asked: sleep and advance move it by the time
// given, and the processor times move with it as one processor busy at the
// set load (0 to 100 percent; 0 at start), so the load measured over any
// stretch is that figure.
class VirtualClock : public TickClock {
public:
    explicit VirtualClock(uint64_t startMilliseconds = 0) : m_ms(startMilliseconds) {}
    uint64_t milliseconds() override;
    void sleep(uint32_t milliseconds) override;
    bool systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user) override;
    void advance(uint64_t milliseconds);
    void setLoad(int percent);
    // The sum of every sleep so far, in milliseconds.
    uint64_t sleptMilliseconds();

private:
    std::mutex m_mutex;
    uint64_t m_ms;
    uint64_t m_slept = 0;
    uint64_t m_idle = 0;
    uint64_t m_kernel = 0;
    uint64_t m_user = 0;
    int m_load = 0;
};

// Installs a clock for the life of the object.
class ScopedTickClock {
public:
    explicit ScopedTickClock(TickClock& clock) { setTickClock(&clock); }
    ~ScopedTickClock() { setTickClock(nullptr); }
    ScopedTickClock(const ScopedTickClock&) = delete;
    ScopedTickClock& operator=(const ScopedTickClock&) = delete;
};

// The processor times of the first "cpu" line of a /proc/stat text (clock
// ticks of the given rate): idle = idle + iowait; kernel = system + irq +
// softirq + steal + idle; user = user + nice (guest time is part of user
// already). False when the line is missing or short.
bool parseProcStatTimes(std::string_view text, long ticksPerSecond, uint64_t& idle, uint64_t& kernel,
                        uint64_t& user);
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
