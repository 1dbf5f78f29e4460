/*
 * Carries the exchange with the controller over one IPv4 TCP connection. A connection starts with
 * a ping, then a non-blocking connect bounded by the time-out; the descriptor is stored once that
 * has succeeded. Sending loops until the whole block is out, while receiving polls and returns at
 * once, with the caller keeping the partial packet between calls. Both go through the small raw
 * functions at the end, and failures leave a Winsock-style number and its name in the shared error
 * members.
 */
#include "orvex/armctl/socket_io_job_exporter.h"

#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/link_texts.h"
#include "orvex/res/string_ids.h"
#include "platform/icmp_echo.h"
#include "platform/message_box.h"
#include "platform/paint_pump.h"
#include "platform/socket.h"
#include "platform/wait_box.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Never freed here, so the object must outlive its use by ping; null selects the built-in ICMP
// check.
IKReachability* g_defaultReachability = nullptr;

IKReachability& builtInReachability()
{
    static CKIcmpReachability icmp;
    return icmp;
}

bool wouldBlock(int err)
{
    // An interrupted call counts as "try again" too, since it says nothing about the state of the
    // connection.
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

} // namespace

bool CKIcmpReachability::ping(const CString& host, int count, int timeoutMs, CString& why)
{
    switch (platform::icmpEcho(host.ToNarrow().c_str(), count, timeoutMs)) {
    case platform::EchoResult::Reply:
        return true;
    case platform::EchoResult::NotPermitted:
        why = L"ICMP echo is not permitted on this system";
        return false;
    case platform::EchoResult::BadAddress:
    // Leaves the reason empty, so the exporter's ping keeps its earlier error text.
    case platform::EchoResult::NoReply:
        break;
    }
    return false;
}

CKSocketIOJobExporter::CKSocketIOJobExporter(const CString& host, int port, int timeoutMs)
    : m_sHost(host.ToNarrow()), m_iPort(port), m_iTimeout(timeoutMs)
{
}

CKSocketIOJobExporter::~CKSocketIOJobExporter()
{
    // The exporter owns its descriptor, including one handed over through attachConnected.
    if (m_iSocket >= 0)
        ::close(m_iSocket);
}

void CKSocketIOJobExporter::setDefaultReachability(IKReachability* reachability)
{
    g_defaultReachability = reachability;
}

CString CKSocketIOJobExporter::getHost() const
{
    return CString(m_sHost.c_str());
}

void CKSocketIOJobExporter::sleepMs(int ms)
{
    if (m_sleep)
        m_sleep(ms);
    else
        platform::sleepWhilePainting(ms); // the interface thread's windows repaint meanwhile
}

bool CKSocketIOJobExporter::ping(int count, int timeoutMs)
{
    // The exporter's own check comes first, then the process-wide default, then ICMP.
    IKReachability* r = m_pReachability != nullptr      ? m_pReachability
                        : g_defaultReachability != nullptr ? g_defaultReachability
                                                          : &builtInReachability();
    CString why;
    if (r->ping(getHost(), count, timeoutMs, why))
        return true;
    if (!why.IsEmpty())
        m_sError = why;
    return false;
}

bool CKSocketIOJobExporter::connect(bool withBoxes)
{
    if (!ping(PING_COUNT, PING_TIMEOUT_MS))
        return false;
    return connectNow(withBoxes);
}

bool CKSocketIOJobExporter::connectWithWait()
{
    if (!ping(PING_COUNT, PING_TIMEOUT_MS))
        return false;
    // The worker's failure boxes ("Can not connect to the server!") show
    // here once the wait box has closed; the connected flag is read after.
    platform::runBehindWaitBox(armLinkString(IDS_CONNECTING), CONNECT_POLL_MS, [this] { connectNow(true); });
    return m_bConnected;
}

CString CKSocketIOJobExporter::peerText() const
{
    CString text;
    text.Format(L"%s, port %d", getHost().GetString(), m_iPort);
    return text;
}

void CKSocketIOJobExporter::connectFailed(bool withBoxes, UINT id)
{
    // The operator sees which address and port were tried.
    const CString text = armLinkString(id) + L" (" + peerText() + L")";
    if (withBoxes)
        AfxMessageBox(text, MB_OK);
    else
        m_sError = text;
}

bool CKSocketIOJobExporter::connectNow(bool withBoxes)
{
    // There is no socket library to start on this system, so the start-up
    // failure (string 63514) cannot happen here.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_iLastError = platform::socketErrorFromErrno(errno);
        if (withBoxes)
            armLinkMessageBox(IDS_SOCKET_CREATE_FAILED);
        else
            m_sError = armLinkString(IDS_SOCKET_CREATE_FAILED);
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(m_iPort));
    // Accepts a dotted IPv4 address only; a host name is not looked up and ends as an invalid
    // address.
    if (inet_pton(AF_INET, m_sHost.c_str(), &peer.sin_addr) != 1) {
        ::close(fd);
        connectFailed(withBoxes, IDS_INVALID_ADDRESS);
        return false;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Non-blocking mode must be set before the connect, or the system's own connect time-out would
    // apply instead of the wait below.
    if (!platform::setSocketTimeouts(fd, m_iTimeout) || !platform::setSocketBlocking(fd, false)) {
        ::close(fd);
        return false;
    }

    bool failed = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        int err = errno;
        // An interrupted connect carries on in the background, so it is waited for just like one
        // in progress.
        if (err != EINPROGRESS && err != EINTR) {
            // Refused, unreachable and every other immediate error fail at once.
            m_iLastError = platform::socketErrorFromErrno(err);
            failed = true;
        } else {
            // Waits whole seconds only: a time-out under one second polls once.
            int ready = platform::waitSocketWritable(fd, (m_iTimeout / 1000) * 1000);
            // A time-out without boxes ends quietly: neither the error text nor the last error is
            // changed.
            if (ready == 0 && !withBoxes) {
                ::close(fd);
                return false;
            }
            if (ready <= 0) {
                failed = true;
            } else if (int pending = platform::socketPendingErrno(fd); pending != 0) {
                // Writable with a pending error: the connect itself failed.
                m_iLastError = platform::socketErrorFromErrno(pending);
                failed = true;
            }
        }
    }
    if (failed) {
        connectFailed(withBoxes, IDS_CANNOT_CONNECT);
        ::close(fd);
        return false;
    }
    // The link polls: receives return at once while nothing has arrived.
    m_iSocket = fd;
    m_bConnected = true;
    // A close seen on an earlier connection must not mark this one as dead.
    m_bPeerClosed = false;
    return true;
}

void CKSocketIOJobExporter::attachConnected(int handle)
{
    // Takes over a socket that is already connected; from here on this object closes it.
    m_iSocket = handle;
    m_bConnected = true;
    m_bPeerClosed = false;
}

void CKSocketIOJobExporter::dropSocket()
{
    // Must come before the handle is reset, because rawClose reads it.
    rawClose();
    m_iSocket = -1;
    m_bConnected = false;
}

bool CKSocketIOJobExporter::write(const void* bytes, int length)
{
    if (m_iSocket == -1) {
        armLinkMessageBox(IDS_NOT_CONNECTED);
        return false;
    }
    const BYTE* data = static_cast<const BYTE*>(bytes);
    // A zero or negative length sends nothing and counts as success.
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    // Counts failures over the whole block; a successful partial send does not reset it.
    int failures = 0;
    while (left > 0) {
        int err = 0;
        long n = rawSend(data, left, err);
        if (n > 0) {
            // A partial send goes on with the rest.
            data += n;
            left -= static_cast<size_t>(n);
            continue;
        }
        // A full buffer is not a failure as long as room appears within the time-out. If it does
        // not, the attempt is counted below.
        if (n < 0 && wouldBlock(err) && rawWaitWritable(m_iTimeout))
            continue; // the send buffer was full; it has room again
        // A send that takes no bytes sets no errno, so a broken pipe is recorded for it.
        storeError(n < 0 ? err : EPIPE);
        if (++failures >= SEND_ATTEMPTS) {
            armLinkMessageBox(IDS_SEND_FAILED);
            // Part of the block may already have gone out, so the connection is given up rather
            // than left in the middle of a packet.
            dropSocket();
            return false;
        }
        sleepMs(SEND_RETRY_MS);
    }
    return true;
}

void CKSocketIOJobExporter::storeError(int errnoValue)
{
    m_iLastError = platform::socketErrorFromErrno(errnoValue);
    m_sError = socketErrorName(m_iLastError);
}

bool CKSocketIOJobExporter::receive(BYTE* buffer, int count, int& received)
{
    if (count <= 0)
        return true;
    int err = 0;
    long n = rawReceive(buffer, static_cast<size_t>(count), err);
    if (n > 0) {
        // Adds to the caller's count but writes at the start of the buffer passed in, so the
        // caller must advance the pointer itself.
        received += static_cast<int>(n);
        return true;
    }
    if (n == 0) {
        // Zero bytes means the peer has closed in an orderly way; no errno comes with it, so a
        // reset is recorded.
        m_bPeerClosed = true;
        storeError(ECONNRESET);
        return false;
    }
    if (!wouldBlock(err))
        m_bPeerClosed = true; // a reset or broken connection never recovers
    // "Nothing there yet" also returns false; m_bPeerClosed tells it apart from a lost connection.
    storeError(err);
    return false;
}

int CKSocketIOJobExporter::receiveFramed(BYTE* buffer, int capacity, int& received, int headSize)
{
    // Room is needed for the head and at least one byte after it. The caller starts a packet with
    // received at 0 and passes the same buffer and count again after a result of 0.
    if (buffer == nullptr || capacity < headSize + 1 || received < 0)
        return 2;
    auto fill = [&](int upTo) -> int {
        // Asks for no more than the missing bytes, so the start of the next packet stays in the
        // socket. With 12 of 20 bytes held, the next read asks for 8.
        while (received < upTo) {
            int err = 0;
            long n = rawReceive(buffer + received, static_cast<size_t>(upTo - received), err);
            if (n > 0) {
                received += static_cast<int>(n);
                continue;
            }
            if (n == 0) {
                m_bPeerClosed = true;
                storeError(ECONNRESET);
                return 2;
            }
            storeError(err);
            if (wouldBlock(err))
                return 0; // not complete yet; the next call resumes here
            m_bPeerClosed = true;
            return 2;
        }
        return 1;
    };
    if (int st = fill(headSize); st != 1)
        return st;
    int length = armU16(std::span<const BYTE>(buffer, static_cast<size_t>(headSize)), ARM_OFFSET_LENGTH);
    // The length field counts the whole packet, head included. It is checked before the rest is
    // read, so a packet larger than the buffer is refused instead of overrunning it.
    if (length < headSize + 1 || length > capacity)
        return 2;
    if (int st = fill(length); st != 1)
        return st;
    // The results match the transport statuses: 0 not complete, 1 received, 2 failed, 3 wrong sum.
    return verifyChecksum(buffer, length) ? 1 : 3;
}

int CKSocketIOJobExporter::receivePacket(BYTE* buffer, int capacity, int& received)
{
    return receiveFramed(buffer, capacity, received, ARM_HEAD_SIZE);
}

int CKSocketIOJobExporter::receiveShortPacket(BYTE* buffer, int capacity, int& received)
{
    // Differs from the long form in head size alone; the length field sits at the same offset.
    return receiveFramed(buffer, capacity, received, ARM_SHORT_HEAD_SIZE);
}

void CKSocketIOJobExporter::waitForData(int ms)
{
    // Ends early when data arrives. The result is dropped, since the next receive finds out for
    // itself; without a socket there is no wait.
    if (m_iSocket >= 0)
        platform::waitSocketReadable(m_iSocket, ms);
}

bool CKSocketIOJobExporter::closeConnection()
{
    // The pause before closing is what sets this apart from dropSocket.
    sleepMs(50);
    rawClose();
    m_iSocket = -1;
    m_bConnected = false;
    return true;
}

long CKSocketIOJobExporter::rawSend(const BYTE* data, size_t length, int& err)
{
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and by default end the
    // process; this way it comes back as EPIPE.
    ssize_t n = ::send(m_iSocket, data, length, MSG_NOSIGNAL);
    err = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

long CKSocketIOJobExporter::rawReceive(BYTE* data, size_t length, int& err)
{
    // Keeps the read from blocking even when an attached socket is in blocking mode.
    ssize_t n = ::recv(m_iSocket, data, length, MSG_DONTWAIT);
    err = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

bool CKSocketIOJobExporter::rawWaitWritable(int ms)
{
    // A time-out and an error both give false.
    return m_iSocket >= 0 && platform::waitSocketWritable(m_iSocket, ms) > 0;
}

void CKSocketIOJobExporter::rawClose()
{
    // Leaves m_iSocket set; callers reset it to -1 at once, since a second close could hit a
    // descriptor number already reused.
    if (m_iSocket >= 0)
        ::close(m_iSocket);
}

CString CKSocketIOJobExporter::socketErrorName(int code)
{
    switch (code) {
    case 10004: return CString(L"WSAEINTR");
    case 10014: return CString(L"WSAEFAULT");
    case 10022: return CString(L"WSAEINVAL");
    case 10035: return CString(L"WSAEWOULDBLOCK");
    case 10036: return CString(L"WSAEINPROGRESS");
    case 10038: return CString(L"WSAENOTSOCK");
    case 10040: return CString(L"WSAEMSGSIZE");
    case 10045: return CString(L"WSAEOPNOTSUPP");
    case 10050: return CString(L"WSAENETDOWN");
    case 10052: return CString(L"WSAENETRESET");
    case 10053: return CString(L"WSAECONNABORTED");
    case 10054: return CString(L"WSAECONNRESET");
    case 10057: return CString(L"WSAENOTCONN");
    case 10058: return CString(L"WSAESHUTDOWN");
    case 10060: return CString(L"WSAETIMEDOUT");
    case 10093: return CString(L"WSANOTINITIALISED");
    // Codes not listed share this name, 10061 for a refused connection among them; the number
    // itself stays in m_iLastError.
    default: return CString(L"Other");
    }
}

bool CKSocketIOJobExporter::verifyChecksum(const BYTE* packet, int length)
{
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::verifyChecksum(packet, length);
}
