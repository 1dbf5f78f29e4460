#include "platform/local_time.h"

#include "platform/codepage.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}

std::function<int64_t()>& hook()
{
    static std::function<int64_t()> h;
    return h;
}

void fill(SYSTEMTIME* out, const std::tm& tm, int millis)
{
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(millis);
}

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

ULONGLONG GetTickCount64()
{
    return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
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
int CTime::GetDayOfWeek() const { return local().tm_wday + 1; }

CString CTime::Format(LPCTSTR format) const
{
    if (format == nullptr)
        return CString();
    std::tm tm = local();
    std::string fmt = platform::toUtf8(format);
    std::string out(64 + fmt.size() * 8, '\0');
    size_t n = fmt.empty() ? 0 : std::strftime(out.data(), out.size(), fmt.c_str(), &tm);
    out.resize(n);
    return CString::FromUtf8(out);
}
