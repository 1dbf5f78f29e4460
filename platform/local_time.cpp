/*
 * Supplies wall-clock time, tick counts, sleeping and processor times from the system unless a
 * substitute is installed. Wall-clock readings go through nowMicroseconds, which prefers the hook
 * from setClockHook, while GetTickCount64, Sleep and GetSystemTimes prefer the TickClock from
 * setTickClock. The two substitutes are independent, so advancing one does not move the other.
 * CTime holds whole seconds since the epoch and converts them to local time on each query.
 */
#include "platform/local_time.h"

#include "platform/codepage.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <locale>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

// Access it only with hookMutex held. Being a function-local static, it is built on first use and
// is ready even during static initialization.
std::function<int64_t()>& hook()
{
    static std::function<int64_t()> h;
    return h;
}

void fill(SYSTEMTIME* out, const std::tm& tm, int millis)
{
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(millis);
}

// Rounds down where plain division rounds toward zero, which matters before 1970: -1 over 1000000
// gives -1, not 0. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

void platform::setClockHook(std::function<int64_t()> h)
{
    std::lock_guard lock(hookMutex());
    hook() = std::move(h);
}

int64_t platform::nowMicroseconds()
{
    {
        std::lock_guard lock(hookMutex());
        // The hook runs with the mutex held, so it must not itself ask for the time or replace the
        // hook, or it would deadlock.
        if (hook())
            return hook()();
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    int64_t us = platform::nowMicroseconds();
    std::time_t t = static_cast<std::time_t>(floorDiv(us, 1000000));
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // Because t was rounded down, the remainder is never negative: -1 microsecond gives second -1
    // and 999 milliseconds.
    fill(time, tm, static_cast<int>((us - static_cast<int64_t>(t) * 1000000) / 1000));
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    int64_t us = platform::nowMicroseconds();
    std::time_t t = static_cast<std::time_t>(floorDiv(us, 1000000));
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    fill(time, tm, static_cast<int>((us - static_cast<int64_t>(t) * 1000000) / 1000));
}

namespace {

// Not owned: an installed clock must outlive its use. Null selects the real system.
std::atomic<platform::TickClock*> g_tickClock{nullptr};

// At 100 ticks per second, 250 ticks give 20000000 for the two whole seconds plus 5000000 for the
// other 50. The rate must be positive, which parseProcStatTimes checks first.
uint64_t hundredNanoseconds(uint64_t ticks, long ticksPerSecond)
{
    // Whole seconds and the rest apart, so large counts do not overflow.
    const uint64_t rate = static_cast<uint64_t>(ticksPerSecond);
    return ticks / rate * 10000000u + ticks % rate * 10000000u / rate;
}

void toFileTime(uint64_t value, FILETIME* out)
{
    if (out == nullptr)
        return;
    out->dwLowDateTime = static_cast<DWORD>(value);
    out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

} // namespace

void platform::setTickClock(TickClock* clock)
{
    g_tickClock.store(clock);
}

uint64_t platform::VirtualClock::milliseconds()
{
    std::lock_guard lock(m_mutex);
    return m_ms;
}

void platform::VirtualClock::advance(uint64_t milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_ms += milliseconds;
    // One millisecond is 10000 units of 100 ns. Kernel time includes idle time, so it takes the
    // full amount: 1000 ms at load 25 adds 10000000 to kernel and 7500000 to idle.
    const uint64_t units = milliseconds * 10000u;
    m_kernel += units;
    m_idle += units * static_cast<uint64_t>(100 - m_load) / 100u;
}

void platform::VirtualClock::sleep(uint32_t milliseconds)
{
    // Called before locking, because advance takes the same non-recursive mutex.
    advance(milliseconds);
    std::lock_guard lock(m_mutex);
    m_slept += milliseconds;
}

bool platform::VirtualClock::systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user)
{
    std::lock_guard lock(m_mutex);
    idle = m_idle;
    kernel = m_kernel;
    user = m_user;
    return true;
}

void platform::VirtualClock::setLoad(int percent)
{
    std::lock_guard lock(m_mutex);
    // The range keeps 100 - m_load from going negative, which would turn huge in advance's
    // unsigned arithmetic.
    m_load = std::clamp(percent, 0, 100);
}

uint64_t platform::VirtualClock::sleptMilliseconds()
{
    std::lock_guard lock(m_mutex);
    return m_slept;
}

bool platform::parseProcStatTimes(std::string_view text, long ticksPerSecond, uint64_t& idle, uint64_t& kernel,
                                  uint64_t& user)
{
    if (ticksPerSecond <= 0)
        return false;
    // The first line is the sum over every processor: "cpu  user nice system
    // idle iowait irq softirq steal guest guest_nice".
    size_t end = text.find('\n');
    // Without a newline, end is npos and the whole text is taken, as when GetSystemTimes passes a
    // single line.
    std::string line(text.substr(0, end));
    // The space is part of the test, so a single processor's "cpu0" line is rejected.
    if (line.rfind("cpu ", 0) != 0)
        return false;
    std::istringstream in(line.substr(4));
    in.imbue(std::locale::classic());
    uint64_t f[8] = {};
    int count = 0;
    while (count < 8 && in >> f[count])
        ++count;
    if (count < 4)
        return false;  // kernels before 2.6 gave four fields; fewer is not a stat line
    // Idle and iowait together. The sum is added to kernel as well, so busy time is kernel + user
    // - idle.
    const uint64_t idleTicks = f[3] + f[4];
    idle = hundredNanoseconds(idleTicks, ticksPerSecond);
    kernel = hundredNanoseconds(f[2] + f[5] + f[6] + f[7] + idleTicks, ticksPerSecond);
    user = hundredNanoseconds(f[0] + f[1], ticksPerSecond);
    return true;
}

ULONGLONG GetTickCount64()
{
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // the clock.
    if (platform::TickClock* clock = g_tickClock.load())
        return clock->milliseconds();
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

DWORD GetTickCount()
{
    // Wraps after about 49.7 days. Unsigned differences still hold across one wrap: 5 - 4294967290
    // gives 11.
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    if (platform::TickClock* clock = g_tickClock.load()) {
        clock->sleep(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

BOOL GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime)
{
    uint64_t idle = 0, kernel = 0, user = 0;
    if (platform::TickClock* clock = g_tickClock.load()) {
        if (!clock->systemTimes(idle, kernel, user))
            return FALSE;
    } else {
        std::ifstream in("/proc/stat", std::ios::binary);
        std::string first;
        if (!std::getline(in, first) ||
            !platform::parseProcStatTimes(first, ::sysconf(_SC_CLK_TCK), idle, kernel, user))
            return FALSE;
    }
    // Reached only on success, so a failure leaves the caller's structures untouched; null outputs
    // are skipped.
    toFileTime(idle, idleTime);
    toFileTime(kernel, kernelTime);
    toFileTime(user, userTime);
    return TRUE;
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Negative lets mktime work out whether daylight saving applies. It also carries out-of-range
    // fields over, so April 31 becomes May 1.
    tm.tm_isdst = -1;
    m_time = static_cast<int64_t>(std::mktime(&tm));
}

CTime CTime::GetCurrentTime()
{
    return CTime(floorDiv(platform::nowMicroseconds(), 1000000));
}

std::tm CTime::local() const
{
    std::time_t t = static_cast<std::time_t>(m_time);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

int CTime::GetYear() const { return local().tm_year + 1900; }
int CTime::GetMonth() const { return local().tm_mon + 1; }
int CTime::GetDay() const { return local().tm_mday; }
int CTime::GetHour() const { return local().tm_hour; }
int CTime::GetMinute() const { return local().tm_min; }
int CTime::GetSecond() const { return local().tm_sec; }
// Counts from 1 for Sunday to 7 for Saturday, whereas tm_wday starts at 0.
int CTime::GetDayOfWeek() const { return local().tm_wday + 1; }

CString CTime::Format(LPCTSTR format) const
{
    if (format == nullptr)
        return CString();
    std::tm tm = local();
    std::string fmt = platform::toUtf8(format);
    // strftime writes into a fixed space and returns 0 when the text does not fit, which yields an
    // empty string. The room grows with the format: "%H:%M" gets 64 + 5 * 8 = 104 bytes.
    std::string out(64 + fmt.size() * 8, '\0');
    size_t n = fmt.empty() ? 0 : std::strftime(out.data(), out.size(), fmt.c_str(), &tm);
    out.resize(n);
    return CString::FromUtf8(out);
}
