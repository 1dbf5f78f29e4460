/*
 * Fetches a controller's system log and error file over a socket and writes them to disk. The free
 * functions each do one step and hand failures back as text, without message boxes. The model
 * strings them together: connect, exchange, show any error, close. In output-to-file mode it
 * writes just the request to a debug file and opens no connection. Its sink lives for one
 * operation, while the log text stays until the next successful read or an explicit change.
 */
#include "orvex/machine/controller_log.h"

#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/settings/output_switch.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/wait_box.h"

#include <cerrno>

CString createFailedText(const std::string& path, int osError)
{
    // An error number without a known reason gives an empty text, and then the colon is dropped as
    // well.
    const CString reason = fileErrorReason(osError);
    CString text;
    text.Format(L"Fail to create file %s%s%s", CString::FromUtf8(path.c_str()).GetString(),
                reason.IsEmpty() ? L"" : L": ", reason.GetString());
    return text;
}

namespace {

const wchar_t* const kConnectFailed = L"Connections is failed,please check the communication setting is all right.";

// Replaced whole: a write that fails (a full disk, a read-only file) leaves
// the file as it was.
bool writeWhole(const std::string& path, const void* data, size_t length, CString& error)
{
    if (platform::replaceFile(path, std::string_view(static_cast<const char*>(data), length)))
        return true;
    // errno is read straight after the failed replace, before another library call can overwrite
    // it.
    error = createFailedText(path, errno);
    return false;
}

} // namespace

// First half of reading the log: it only starts the transfer. The log itself follows as separate
// data, which receiveArmSystemLog must then take from the same connection.
bool requestArmSystemLog(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CString& error)
{
    CKArmLinkPackets packets(ARM_LINK_SYSTEM_LOG);
    io.setReplyHandler(replySystemLogStart);
    if (io.exchangeRetry(sink, packets.request(), packets.reply(), 1))
        return true;
    error = io.getMessage();
    return false;
}

CString decodeArmLog(const BYTE* bytes, size_t length)
{
    // The text ends at the first zero byte, or at the given length when there is none, so the
    // buffer needs no terminator. The bytes 41 42 00 43 give "AB".
    size_t n = 0;
    while (n < length && bytes[n] != 0)
        ++n;
    return CString(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
}

// Second half, after requestArmSystemLog succeeded: waits for a head packet, takes the log's
// length from it, then receives that many bytes. The text is set only on success.
bool receiveArmSystemLog(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CString& text, CString& error)
{
    const CKArmLinkCommand& log = ARM_LINK_SYSTEM_LOG;
    BYTE head[ARM_SYSTEM_LOG_HEAD_LENGTH];
    // The head is prepared with the command's group and sub code before the wait, which receives
    // into the same buffer.
    initArmPacket(head, log.group, ARM_SYSTEM_LOG_HEAD_LENGTH, log.sub);
    io.setReplyHandler(replySystemLogHead);
    if (!io.waitReply(sink, head, ARM_LOG_HEADER_SECONDS)) {
        error = io.getMessage();
        return false;
    }
    // The byte count is at offset 12 of the head. It comes from the controller, so it is checked
    // before a buffer is sized by it.
    uint32_t length = armU32(head, 12);
    if (length == 0) {
        error = L"No log file";
        return false;
    }
    if (length > ARM_MAX_LOG_BYTES) {
        // Refused as a log that cannot be received; nothing is sized by it.
        error = L"Fail to read log";
        return false;
    }
    std::vector<BYTE> bytes(length);
    if (!io.receiveBytes(sink, bytes.data(), static_cast<int>(length))) {
        error = io.getMessage();
        return false;
    }
    text = decodeArmLog(bytes.data(), bytes.size());
    return true;
}

// Unlike the log, this takes one exchange: the reply itself carries the length, at offset 32, and
// the file's bytes follow. A length of zero is a success with an empty file.
bool readArmErrorFile(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<BYTE>& bytes, CString& error)
{
    CKArmLinkPackets packets(ARM_LINK_ERROR_FILE);
    io.setReplyHandler(replyErrorFile);
    if (!io.exchangeRetry(sink, packets.request(), packets.reply(), 1)) {
        error = io.getMessage();
        return false;
    }
    uint32_t length = armU32(packets.reply(), 32);
    if (length > ARM_MAX_LOG_BYTES) {
        error = L"Get file failed";
        return false;
    }
    bytes.assign(length, 0);
    if (length != 0 && !io.receiveBytes(sink, bytes.data(), static_cast<int>(length))) {
        error = io.getMessage();
        // A partly received file is dropped, so the caller never gets half of one.
        bytes.clear();
        return false;
    }
    return true;
}

bool saveArmLogText(const std::string& path, const CString& text, CString& error)
{
    std::vector<BYTE> bytes;
    // Two bytes per character is only a starting size; a surrogate pair takes four and the vector
    // grows.
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    const wchar_t* s = text.GetString();
    for (int i = 0; i < text.GetLength(); ++i) {
        // One UTF-16 unit per character of the basic plane; a character
        // beyond it takes its surrogate pair.
        uint32_t c = static_cast<uint32_t>(s[i]);
        // Writes a unit low byte first: 0x0041 becomes 41 00.
        auto put = [&](uint32_t unit) {
            bytes.push_back(static_cast<BYTE>(unit & 0xFF));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        };
        // Reached only where wchar_t is wider than 16 bits. For U+1F600 the remainder is 0xF600;
        // its upper bits give 0xD83D and its lower ten 0xDE00, stored as 3D D8 00 DE.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return writeWhole(path, bytes.data(), bytes.size(), error);
}

bool saveArmErrorFile(const std::string& path, const std::vector<BYTE>& bytes, CString& error)
{
    return writeWhole(path, bytes.data(), bytes.size(), error);
}

CKTabSyslogModel::CKTabSyslogModel(const CString& host, int port, int timeoutMs)
    : m_sHost(host), m_iPort(port), m_iTimeout(timeoutMs)
{
}

CKTabSyslogModel::~CKTabSyslogModel()
{
    finish();
}

bool CKTabSyslogModel::connect()
{
    // Destroyed before the new one is made; assigning alone would construct the new sink while the
    // old one still existed.
    m_pSink.reset(); // a sink left from an earlier operation
    m_pSink = std::make_unique<CKSocketIOJobExporter>(m_sHost, m_iPort, m_iTimeout);
    // An operator's command: the connect runs behind the wait box.
    if (!m_pSink->connectWithWait()) {
        AfxMessageBox(kConnectFailed);
        m_pSink.reset();
        return false;
    }
    return true;
}

// Ends an operation, and does nothing without a sink, so the destructor can call it at any time. A
// failed close is only reported; the sink is released regardless.
void CKTabSyslogModel::finish()
{
    if (m_pSink == nullptr)
        return;
    if (m_pSink->isConnected() && !m_pSink->closeConnection())
        AfxMessageBox(L"Fail to close connection");
    m_pSink.reset();
}

bool CKTabSyslogModel::writeDebugRequest(const CKArmLinkCommand& command)
{
    m_pSink.reset(); // a sink left from an earlier operation
    CKArmLinkPackets packets(command);
    CKFileJobExporter file(CString::FromUtf8(CKArmCmdIO::debugCommandFilePath()));
    CKArmCmdIO io(static_cast<UINT>(m_iTimeout));
    if (io.writeCommand(&file, packets.request()))
        return true;
    AfxMessageBox(io.getMessage().GetString());
    return false;
}

bool CKTabSyslogModel::readLog()
{
    // The Debug menu's output-to-file mode: the start request goes to the
    // debug command file instead of the controller, and nothing follows.
    if (isOutputToFile())
        return writeDebugRequest(ARM_LINK_SYSTEM_LOG);
    if (!connect())
        return false;
    // The timeout is taken from the sink rather than from the model's own field.
    CKArmCmdIO io(static_cast<UINT>(m_pSink->getTimeout()));
    if (m_clock)
        io.setClock(m_clock);
    CString error;
    bool ok = false;
    if (!requestArmSystemLog(io, m_pSink.get(), error)) {
        AfxMessageBox(error.GetString());
    } else {
        CString text;
        CKSocketIOJobExporter* sink = m_pSink.get();
        CString wait;
        // The start request has been answered by now; only the wait for the log runs behind the
        // box.
        wait.Format(L"%s......", L"Reading the system log");
        // The worker uses the sink: it has ended before the sink is closed.
        platform::runBehindWaitBox(wait, LOG_POLL_MS, [&] { ok = receiveArmSystemLog(io, sink, text, error); });
        // A failed read leaves the previously read log in place.
        if (ok)
            m_sLog = text;
        else
            AfxMessageBox(error.GetString());
    }
    // Also reached after a refused request, as the connection is open by then.
    finish();
    return ok;
}

bool CKTabSyslogModel::readErrorFile(const std::function<bool(std::string& path)>& chooseSavePath)
{
    if (isOutputToFile())
        return writeDebugRequest(ARM_LINK_ERROR_FILE);
    if (!connect())
        return false;
    CKArmCmdIO io(static_cast<UINT>(m_pSink->getTimeout()));
    if (m_clock)
        io.setClock(m_clock);
    std::vector<BYTE> bytes;
    CString error;
    bool ok = readArmErrorFile(io, m_pSink.get(), bytes, error);
    if (ok) {
        std::string path;
        // Cancelling the path leaves ok true, so nothing is written and no message appears. A
        // failed write sets it false and fills the error shown below.
        if (chooseSavePath && chooseSavePath(path))
            ok = saveArmErrorFile(path, bytes, error);
    }
    if (!ok)
        AfxMessageBox(error.GetString());
    // The connection stays open while the operator picks a path and is closed only here.
    finish();
    return ok;
}

bool CKTabSyslogModel::saveLog(const std::string& path)
{
    CString error;
    if (saveArmLogText(path, m_sLog, error))
        return true;
    AfxMessageBox(error.GetString());
    return false;
}
