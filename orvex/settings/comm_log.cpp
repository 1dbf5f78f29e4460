/*
 * Appends time-stamped entries to a UTF-16 log and builds the texts on processor load, adapters
 * and host addresses. For a connect entry, writeCommLog asks an installed function for the
 * connection type, and the answer decides whether the adapter and address texts go in. That
 * function is the one piece of state the calls share, and a mutex guards it. The adapter report
 * and the folder copy do not touch the log and return their success to the caller.
 */
#include "orvex/settings/comm_log.h"

#include "orvex/settings/module_folder.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/net_adapters.h"
#include "platform/path_map.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::mutex& sourceMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::optional<int>()>& connectTypeSource()
{
    static std::function<std::optional<int>()> source;
    return source;
}

std::optional<int> currentConnectType()
{
    // The source is copied under the lock and called after the lock is released, so a source that
    // itself calls setCommLogConnectTypeSource cannot deadlock, and replacing the source does not
    // destroy the one being called.
    std::function<std::optional<int>()> source;
    {
        std::lock_guard lock(sourceMutex());
        source = connectTypeSource();
    }
    return source ? source() : std::nullopt;
}

CString wideText(const std::string& utf8)
{
    return CString::FromUtf8(utf8);
}

CString typeLine(unsigned type)
{
    switch (type) {
    case platform::ADAPTER_TYPE_OTHER:
        return L"Type:OTHER\r\n";
    case platform::ADAPTER_TYPE_ETHERNET:
        return L"Type:ETHERNET\r\n";
    case platform::ADAPTER_TYPE_PPP:
        return L"Type:PPP\r\n";
    case platform::ADAPTER_TYPE_LOOPBACK:
        return L"Type:LOOPBACK\r\n";
    case platform::ADAPTER_TYPE_SLIP:
        return L"Type:SLIP\r\n";
    default:
        return CString();  // wireless and the rest have no type line
    }
}

} // namespace

CString getCommLogPath()
{
    return getModuleFolder() + L"log.tmp";
}

void setCommLogConnectTypeSource(std::function<std::optional<int>()> source)
{
    std::lock_guard lock(sourceMutex());
    connectTypeSource() = std::move(source);
}

void writeCommLog(int kind, const CString& text)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString entry;
    entry.Format(L"%d-%d-%d-%02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                 now.wSecond);

    const CString path = getCommLogPath();
    const std::string file = platform::mapPath(path.GetString());
    std::error_code ec;
    // A missing file sets ec and skips the removal. The size is checked before the append, so the
    // last entry may carry the file past the limit; the next call then removes it, and its own
    // entry starts a new file.
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > COMMLOG_MAX_BYTES)
        std::filesystem::remove(file, ec);

    switch (kind) {
    case COMMLOG_OPENFILE:
        entry += L"OpenFile " + text + L"\r\n";
        break;
    case COMMLOG_CONNECT:
        // An empty optional does not equal 1, so having no source or no current device gives the
        // USB form.
        if (currentConnectType() == 1)
            entry += L"Connect-WLAN " + adapterListText() + hostAddressText() + text + L"\r\n";
        else
            entry += L"Connect-USB " + text + L"\r\n";
        break;
    case COMMLOG_SENDFILE:
        entry += L"SendFile " + text + L"\r\n";
        break;
    default:
        entry += text;
        break;
    }
    // The byte-order mark goes into an empty file only; a failed write loses
    // the entry and nothing else.
    platform::appendUtf16Text(path.GetString(), entry.GetString());
}

DWORD fileTimeDifference(const FILETIME& earlier, const FILETIME& later)
{
    // The unsigned subtraction stays right across one wrap of the low half: from 0xFFFFFFF0 to
    // 0x00000010 it gives 32.
    return later.dwLowDateTime - earlier.dwLowDateTime;
}

CString cpuLoadText(const FILETIME& idleTime, const FILETIME& kernelTime, const FILETIME& userTime)
{
    FILETIME idleNow{}, kernelNow{}, userNow{};
    if (!GetSystemTimes(&idleNow, &kernelNow, &userNow))
        return CString();
    // The differences are taken on the low halves, modulo 2^32 (about seven
    // minutes of processor time), and worked in 64 bits: on a computer of
    // many processors a few seconds already overflow 32 bits once x 100.
    const int64_t idle = fileTimeDifference(idleTime, idleNow);
    // GetSystemTimes counts idle time as part of kernel time, so kernel plus user is the whole
    // elapsed time and idle has to come off it: kernel 80, user 20 and idle 70 give (100 - 70) *
    // 100 / 100 = 30 percent.
    const int64_t busy = int64_t{fileTimeDifference(kernelTime, kernelNow)} + fileTimeDifference(userTime, userNow);
    // Two readings taken very close together can show no difference, and the division below would
    // then be by zero.
    if (busy == 0)
        return CString();
    CString out;
    out.Format(L"CPU %d%% ", static_cast<int>((busy - idle) * 100 / busy));
    return out;
}

CString adapterListText()
{
    CString out = L"Adapter";
    if (const auto adapters = platform::listNetAdapters()) {
        for (const platform::NetAdapter& a : *adapters) {
            if ((a.type == platform::ADAPTER_TYPE_ETHERNET || a.type == platform::ADAPTER_TYPE_WIRELESS) && a.up)
                out += L"+" + wideText(a.name) + L" ";
        }
    }
    return out;
}

CString hostAddressText()
{
    CString out = L"IP";
    if (const auto addresses = platform::hostIpv4Addresses()) {
        for (const std::string& a : *addresses)
            out += L"+" + wideText(a);
    }
    return out;
}

bool writeAdapterReport(const CString& path)
{
    CString report;
    if (const auto adapters = platform::listNetAdapters()) {
        int number = 0;
        for (const platform::NetAdapter& a : *adapters) {
            CString part;
            part.Format(L"CardNum:%d\r\n", ++number);
            part += L"AdapterName:" + wideText(a.name) + L"\r\n";
            part += L"Description:" + wideText(a.name) + L"\r\n";
            part += typeLine(a.type);
            part += L"MAC Address:";
            // Dashes stand between the bytes and the line end follows the last one: 0A, 1B, 2C
            // becomes 0A-1B-2C.
            for (size_t i = 0; i < a.mac.size(); ++i)
                part.AppendFormat(i + 1 < a.mac.size() ? L"%02X-" : L"%02X\r\n", static_cast<int>(a.mac[i]));
            part += L"Adapter IPList:\r\n";
            int addressNumber = 0;
            for (const platform::InterfaceAddress& address : a.addresses) {
                part.AppendFormat(L"IP Num:%d\r\n", ++addressNumber);
                part += L"IP Address:" + wideText(address.address) + L"\r\n";
                part += L"IpMask:" + wideText(address.mask) + L"\r\n";
                part += L"Gateway:" + wideText(a.gateway) + L"\r\n";
            }
            report += part;
        }
    }
    report += L"\r\n";
    return platform::appendUtf16Text(path.GetString(), report.GetString());
}

bool copyFolder(const CString& source, const CString& target)
{
    if (source.IsEmpty() || target.IsEmpty())
        return false;
    // Compare where the two really are (links and ".." resolved), before the
    // target is made, so a target inside the source is neither made nor
    // filled.
    auto resolved = [](const std::string& path) {
        std::error_code ec;
        // weakly_canonical also accepts a path whose last parts do not exist yet, such as a target
        // still to be made. Trailing slashes are cut so that equal folders compare equal.
        std::string out = std::filesystem::weakly_canonical(path, ec).string();
        while (out.size() > 1 && out.back() == '/')
            out.pop_back();
        return ec ? std::string() : out;
    };
    const std::string from = resolved(platform::mapPathForRead(source.GetString()));
    const std::string to = resolved(platform::mapPath(target.GetString()));
    // The added slash keeps neighbours apart: /data/log2 does not lie in /data/log, but
    // /data/log/old does. The root already ends in a slash and gets none. A path that could not be
    // resolved is refused, because the test cannot be made on it.
    if (from.empty() || to.empty() || to == from || to.rfind(from == "/" ? from : from + "/", 0) == 0)
        return false;
    if (!PathIsDirectoryW(target.GetString())) {
        const int made = SHCreateDirectoryExW(nullptr, target.GetString(), nullptr);
        // 183 is the Windows code ERROR_ALREADY_EXISTS, which can come back when the folder
        // appears between the check and this call.
        if (made != 0 && made != 183)
            return false;
    }
    if (!PathIsDirectoryW(source.GetString()))
        return true;  // nothing to copy
    platform::copyTree(source.GetString(), target.GetString());
    return true;
}
