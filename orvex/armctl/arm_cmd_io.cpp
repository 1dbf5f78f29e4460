/*
 * Runs request and reply exchanges over a socket sink, and writes the same packets to files. The
 * retry methods loop over exchangeOnce, which opens the sink, stamps the checksum, sends, and
 * polls readReply until something other than a time-out comes back or the time is used up. finish
 * then passes the status to the handler of the packet form, which has to be set beforehand.
 * Message, handlers and receive buffer are members, so overlapping calls on one object would
 * disturb each other.
 */
#include "orvex/armctl/arm_cmd_io.h"

#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/job_exporter.h"
#include "platform/paint_pump.h"
#include "platform/path_map.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

const wchar_t* const kOperateSuccess = L"Operate success";
// The longest the engine blocks in one poll of the sink.
constexpr int kPollSliceMs = 100;

// One slice of a wait for a reply. An exchange on the interface thread
// keeps its time-out there, and the windows repaint between the slices (a
// worker's exchange only waits).
void pollWait(CKSocketIOJobExporter* sink)
{
    // The result is not needed: the caller's next receive shows whether data came.
    sink->waitForData(kPollSliceMs);
    platform::pumpPaint();
}

} // namespace

// Without a handler an exchange that reaches finish fails with "NeedResend Error", so one must be
// set before the first exchange.
CKArmCmdIO::CKArmCmdIO(UINT timeoutMs) : m_sMessage(kOperateSuccess), m_uTimeout(timeoutMs) {}

CKArmCmdIO::CKArmCmdIO(ArmReplyHandler handler, UINT timeoutMs)
    : m_sMessage(kOperateSuccess), m_pReplyHandler(handler), m_uTimeout(timeoutMs)
{
}

// The wrapper type lets the compiler tell this constructor from the previous one, since both
// handlers have the same function type. Only the short handler is set here.
CKArmCmdIO::CKArmCmdIO(ArmShortReplyHandler handler, UINT timeoutMs)
    : m_sMessage(kOperateSuccess), m_pShortReplyHandler(handler.fn), m_uTimeout(timeoutMs)
{
}

CKArmCmdIO::~CKArmCmdIO() = default;

// A steady clock does not jump when the system time is changed, so a wait is neither cut short nor
// stretched.
int64_t CKArmCmdIO::clockMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t CKArmCmdIO::startTime() const
{
    // Also serves as the current time in elapsedSeconds, so both ends of a wait come from the same
    // clock, injected or not.
    return m_clock ? m_clock() : clockMilliseconds();
}

int64_t CKArmCmdIO::elapsedSeconds(int64_t startMs) const
{
    return (startTime() - startMs) / 1000;
}

std::string CKArmCmdIO::debugCommandFilePath()
{
    // The program's "C:\job.tmp": the platform keeps drive paths in the
    // program folder's one dump folder, which it makes on demand.
    return platform::mapPath(L"C:\\job.tmp");
}

// The length field counts head, data and the checksum byte, hence the minimum of head + 1. The
// upper bound keeps the checksum and the send within the caller's span.
int CKArmCmdIO::requestLength(std::span<const BYTE> packet, bool shortForm)
{
    int head = shortForm ? ARM_SHORT_HEAD_SIZE : ARM_HEAD_SIZE;
    int length = armU16(packet, ARM_OFFSET_LENGTH);
    if (length < head + 1 || static_cast<size_t>(length) > packet.size())
        return 0;
    return length;
}

bool CKArmCmdIO::sendPacket(CKSocketIOJobExporter* sink, BYTE* packet, int length)
{
    return sink->writeAndCount(packet, length);
}

int CKArmCmdIO::readReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply, bool shortForm, int& received)
{
    // The packet lands in the object's own buffer first, so a foreign or oversized one is turned
    // away before it can touch the template.
    int status = shortForm ? sink->receiveShortPacket(m_replyBuffer, ARM_REPLY_BUFFER_SIZE, received)
                           : sink->receivePacket(m_replyBuffer, ARM_REPLY_BUFFER_SIZE, received);
    if (status != ARM_STATUS_OK)
        return status;
    std::span<const BYTE> got(m_replyBuffer, static_cast<size_t>(received));
    if (armU16(got, ARM_OFFSET_GROUP) != armU16(reply, ARM_OFFSET_GROUP))
        return ARM_STATUS_WRONG_GROUP;
    // A reply to another command of the same group is just as foreign.
    if (!shortForm && armU16(got, ARM_OFFSET_SUB) != armU16(reply, ARM_OFFSET_SUB))
        return ARM_STATUS_WRONG_GROUP;
    // The limit is the smaller of the length the template states and its real size, which bounds
    // both the copy and the fill below.
    size_t expected = std::min<size_t>(armU16(reply, ARM_OFFSET_LENGTH), reply.size());
    size_t length = armU16(got, ARM_OFFSET_LENGTH);
    if (length > expected)
        return ARM_STATUS_RECEIVE_FAILED;
    std::memcpy(reply.data(), m_replyBuffer, length);
    // Clears what a shorter reply leaves over: for 10 bytes received into a 25-byte template,
    // bytes 10 to 24 become zero instead of keeping old content.
    std::fill(reply.begin() + static_cast<std::ptrdiff_t>(length), reply.begin() + static_cast<std::ptrdiff_t>(expected),
              BYTE{0});
    return ARM_STATUS_OK;
}

bool CKArmCmdIO::finish(std::span<BYTE> reply, int status, bool shortForm)
{
    ArmReplyHandler handler = shortForm ? m_pShortReplyHandler : m_pReplyHandler;
    if (handler == nullptr) {
        m_sMessage = L"NeedResend Error";
        return false;
    }
    // A handler returns true when the exchange should count as failed, hence the negation. It is
    // called for failed statuses too, so that it can word the message.
    return !handler(std::span<const BYTE>(reply.data(), reply.size()), status, m_sMessage);
}

bool CKArmCmdIO::exchangeOnce(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, bool shortForm)
{
    if (sink == nullptr) {
        m_sMessage = L"socketError";
        return false;
    }
    // Removes the text of an earlier try, so a success after a failure does not keep the old
    // error.
    m_sMessage = kOperateSuccess;
    if (!sink->open()) {
        m_sMessage = L"Failed To Connect";
        return false;
    }
    // The sum is always computed afresh over the length the request states.
    int length = requestLength(request, shortForm);
    if (length != 0)
        fillChecksum(request.data(), length);
    if (length == 0 || !sendPacket(sink, request.data(), length)) {
        m_sMessage = L"Transport Error";
        return false;
    }

    int received = 0;
    // Timing starts after the send, so connecting and sending do not use up the time-out.
    int64_t start = startTime();
    int status;
    for (;;) {
        status = readReply(sink, reply, shortForm, received);
        // A foreign reply also ends the loop; it fails this try rather than being skipped while
        // waiting for the right one.
        if (status != ARM_STATUS_TIMEOUT)
            break;
        int64_t elapsed = elapsedSeconds(start);
        // With a time-out of 0 the polling still lasts until a whole second has passed, since 0 <
        // 0 is false and 0 < 1000 is true.
        if (static_cast<int64_t>(m_uTimeout) < elapsed * 1000)
            break;
        pollWait(sink);
    }
    return finish(reply, status, shortForm);
}

// Keeps a copy of the template's head, because an accepted packet that the handler then refuses
// has already replaced it. If a 10-byte reply left its length in a 25-byte template, the next try
// would reject a full reply as too long. headSize must not exceed ARM_HEAD_SIZE, the size of the
// copy.
static bool retry(CKArmCmdIO&, std::span<BYTE> reply, size_t headSize, int tries, const std::function<bool()>& once)
{
    BYTE head[ARM_HEAD_SIZE] = {};
    size_t saved = std::min(headSize, reply.size());
    std::memcpy(head, reply.data(), saved);
    bool ok = false;
    for (int i = 0; i < std::max(tries, 1); ++i) {
        ok = once();
        if (ok)
            break;
        // A foreign reply may have overwritten the expected head.
        std::memcpy(reply.data(), head, saved);
    }
    return ok;
}

bool CKArmCmdIO::exchangeRetry(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, int tries)
{
    return retry(*this, reply, ARM_HEAD_SIZE, tries, [&] { return exchangeOnce(sink, request, reply, false); });
}

bool CKArmCmdIO::exchangeRetryShort(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, int tries)
{
    return retry(*this, reply, ARM_SHORT_HEAD_SIZE, tries, [&] { return exchangeOnce(sink, request, reply, true); });
}

bool CKArmCmdIO::waitReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply)
{
    return awaitPacket(sink, reply, true, static_cast<int64_t>(m_uTimeout));
}

bool CKArmCmdIO::waitReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply, int seconds)
{
    // Widening before the multiplication keeps large values exact: 3000000 seconds make 3000000000
    // ms, more than an int holds. The result goes to the handler set by setReplyHandler, not the
    // short one.
    return awaitPacket(sink, reply, false, static_cast<int64_t>(seconds) * 1000);
}

bool CKArmCmdIO::awaitPacket(CKSocketIOJobExporter* sink, std::span<BYTE> reply, bool shortForm, int64_t limitMs)
{
    if (sink == nullptr) {
        m_sMessage = L"socketError";
        return false;
    }
    // Unlike exchangeOnce, this does not open the sink; the connection must already exist.
    if (!sink->isConnected()) {
        m_sMessage = L"failed to connect";
        return false;
    }
    // Limiting the size before the cast keeps a very large span from turning into a wrong int.
    int capacity = static_cast<int>(std::min<size_t>(reply.size(), ARM_REPLY_BUFFER_SIZE));
    int received = 0;
    int64_t start = startTime();
    int status;
    for (;;) {
        status = shortForm ? sink->receiveShortPacket(reply.data(), capacity, received)
                           : sink->receivePacket(reply.data(), capacity, received);
        if (status != ARM_STATUS_TIMEOUT)
            break;
        if (limitMs < elapsedSeconds(start) * 1000)
            break;
        pollWait(sink);
    }
    return finish(reply, status, shortForm);
}

// The time-out covers the whole count, not each piece. A count of 0 succeeds at once, even with a
// null sink or buffer.
bool CKArmCmdIO::receiveBytes(CKSocketIOJobExporter* sink, BYTE* buffer, int count)
{
    int received = 0;
    if (sink != nullptr && buffer != nullptr) {
        int64_t start = startTime();
        while (received < count) {
            // received is the running total: with 50 of 72 bytes in, the next call asks for 22 at
            // offset 50. After a successful receive the clock is not consulted, so only a pause in
            // the data can end the wait.
            if (sink->receive(buffer + received, count - received, received))
                continue;
            if (sink->peerClosed())
                break;
            if (static_cast<int64_t>(m_uTimeout) < elapsedSeconds(start) * 1000)
                break;
            pollWait(sink);
        }
    }
    if (received < count) {
        m_sMessage = L"Get file failed";
        return false;
    }
    return true;
}

bool CKArmCmdIO::writeCommand(IKPacketFile* file, std::span<BYTE> packet)
{
    if (file == nullptr) {
        m_sMessage = L"socketError";
        return false;
    }
    if (!file->isFileOpen()) {
        m_sMessage = L"Error Start";
        return false;
    }
    // The group in the packet itself decides which head size applies, so the caller does not name
    // the form.
    int length = requestLength(packet, isArmShortGroup(armU16(packet, ARM_OFFSET_GROUP)));
    if (length == 0) {
        m_sMessage = L"Transport Error";
        return false;
    }
    fillChecksum(packet.data(), length);
    return file->appendPacket(packet.data(), length);
}

bool CKArmCmdIO::writeCommand(CKJobExporter* file, std::span<BYTE> packet)
{
    if (file == nullptr) {
        m_sMessage = L"socketError";
        return false;
    }
    if (!file->open()) {
        m_sMessage = L"Error Start";
        return false;
    }
    int length = requestLength(packet, isArmShortGroup(armU16(packet, ARM_OFFSET_GROUP)));
    bool ok = false;
    if (length == 0) {
        m_sMessage = L"Transport Error";
    } else {
        fillChecksum(packet.data(), length);
        ok = file->writeAndCount(packet.data(), length);
        if (!ok)
            m_sMessage = L"Transport Error";
    }
    // Reached after a bad length or a failed write as well, so an opened file is closed on each
    // path. A failed close turns a good write into a failure; after a failed write the message
    // reads "Transport Error andError End".
    if (!file->close()) {
        if (ok)
            m_sMessage = L"Error End";
        else
            m_sMessage += L" andError End";
        return false;
    }
    return ok;
}
