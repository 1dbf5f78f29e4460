// The RD library's one connection to a device's RD controller.
#include "orvex/settings/comm_log.h"
#include "orvex/settings/device.h"
#include "platform/local_time.h"
#include "platform/paint_pump.h"
#include "rdcam/rdcam.h"

#include <atomic>

namespace {

// Fifteen pauses of 150 ms add up to 2.25 s, so this limit matters when the opens themselves are
// slow: at 2 s per try, the third fails after about 6.3 s and ends the loop.
constexpr ULONGLONG GIVE_UP_AFTER_MS = 5000;  // from the third try on
constexpr DWORD RETRY_SLEEP_MS = 150;
constexpr int MAX_TRIES = 15;

// A count rather than a flag, so that when calls overlap, the first to end does not report the
// others as finished.
std::atomic<int> g_connecting{0};

} // namespace

bool CKDevice::isRdConnecting()
{
    return g_connecting.load() > 0;
}

bool CKDevice::connectRd()
{
    if (!isRdController()) {
        m_bRdConnected = false;
        return false;
    }
    const uint32_t ip = getIpAddress();
    CString address;
    // The top byte is printed first; the mask leaves each part in 0 to 255.
    address.Format(L"%d.%d.%d.%d", static_cast<int>(ip >> 24 & 0xFF), static_cast<int>(ip >> 16 & 0xFF),
                   static_cast<int>(ip >> 8 & 0xFF), static_cast<int>(ip & 0xFF));
    const std::string narrowAddress = address.ToNarrow();
    // The destructor lowers the count on every way out from here, so isRdConnecting does not stay
    // true after the wait.
    struct Connecting {
        Connecting() { ++g_connecting; }
        ~Connecting() { --g_connecting; }
    } connecting;
    const ULONGLONG start = GetTickCount64();
    int tries = 0;
    bool connected = false;
    for (;;) {
        const ULONGLONG tryStart = GetTickCount64();
        FILETIME idle{}, kernel{}, user{};
        GetSystemTimes(&idle, &kernel, &user);
        if (RD_Open(m_NetSetting.m_iConnectType, m_NetSetting.m_iPort, narrowAddress.c_str()) == RD_OK) {
            connected = true;
            break;
        }
        // At least three tries; then none once 5 s have passed.
        if (GetTickCount64() - start > GIVE_UP_AFTER_MS && tries > 1)
            break;
        CString result;
        result.Format(L"%dms %s ", static_cast<int>(GetTickCount64() - tryStart),
                      cpuLoadText(idle, kernel, user).GetString());
        writeCommLog(COMMLOG_CONNECT, L"\r\nResult: " + result + L"Fail->Sleep 150ms");
        // The pause between tries: on the windows' thread they repaint
        // meanwhile (an operator's command waits here for up to 15 tries).
        platform::sleepWhilePainting(static_cast<int>(RETRY_SLEEP_MS));
        // Counted after the pause, so tries is still 2 when the third open fails, which is why the
        // time check asks for tries > 1.
        if (++tries >= MAX_TRIES)
            break;
    }
    CString total;
    total.Format(L"\r\nTotal: ->%s %dms", getIpAddressText().GetString(), static_cast<int>(GetTickCount64() - start));
    writeCommLog(COMMLOG_CONNECT, total + (connected ? L" Success\r\n" : L" OverTime\r\n"));
    m_bRdConnected = connected;
    return connected;
}

bool CKDevice::closeRd()
{
    if (!isRdController())
        return false;
    RD_Close();
    return true;
}

CString connectFailureText(const CKDevice* device, const CString& text)
{
    // Without a device there is no link to name, so the text goes back unchanged.
    if (device == nullptr)
        return text;
    return text + L" (" + device->getNetSetting()->linkText(device->isRdController()) + L")";
}
