// The controller's system log and error file (the "System Log" dialog
// without its window): the log is started with group 15 sub-command 2; the
// controller then sends a header packet with the log's length at offset 12
// and the log's bytes, which a worker thread receives while the wait box
// shows. The error file is one request (group 11 sub-command 5) answered
// with its length at offset 32 and then its bytes, saved unchanged.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKArmCmdIO;
struct CKArmLinkCommand;
class CKSocketIOJobExporter;

// "Fail to create file", naming the file a write could not make (and why,
// from the system's error number, when it tells): the log, the error file,
// the speed curve and the cut-material record say it so.
CString createFailedText(const std::string& path, int osError);

// Lengths the controller announces above this are refused before anything
// is sized by them.
inline constexpr uint32_t ARM_MAX_LOG_BYTES = 16u << 20;
// The worker gives up on the header once more than this many whole seconds
// have passed.
inline constexpr int ARM_LOG_HEADER_SECONDS = 60;

// The exchanges on a connected sink; false with the failure text in
// `error` (the link's message, "No log file", "Fail to read log").
bool requestArmSystemLog(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CString& error);
bool receiveArmSystemLog(CKArmCmdIO& io, CKSocketIOJobExporter* sink, CString& text, CString& error);
bool readArmErrorFile(CKArmCmdIO& io, CKSocketIOJobExporter* sink, std::vector<BYTE>& bytes, CString& error);

// The log's bytes as text: up to the first zero byte, from CP936.
CString decodeArmLog(const BYTE* bytes, size_t length);
// Writes the text as UTF-16 little-endian characters without a byte-order
// mark ("Fail to create file" when the file cannot be created).
bool saveArmLogText(const std::string& path, const CString& text, CString& error);
// Writes the bytes unchanged ("Fail to create file").
bool saveArmErrorFile(const std::string& path, const std::vector<BYTE>& bytes, CString& error);

// The dialog's model: each read opens its own connection to the device's
// address and closes it; failures are shown in one message box.
class CKTabSyslogModel {
public:
    // The wait box's poll while the worker reads the log.
    static constexpr int LOG_POLL_MS = 1000;

    CKTabSyslogModel(const CString& host, int port, int timeoutMs);
    ~CKTabSyslogModel();

    // "Read Log": true when the log text was replaced. In the output-to-file
    // mode both reads only write their request into the debug command file
    // (true when it was written; the log text stays).
    bool readLog();
    // "Read Error File": `chooseSavePath` is the save dialog (file name
    // "ErrFile", extension "dru"); it answers false when cancelled, which
    // ends the command without a message.
    bool readErrorFile(const std::function<bool(std::string& path)>& chooseSavePath);
    // "Save Log".
    bool saveLog(const std::string& path);

    const CString& getLogText() const { return m_sLog; }
    void setLogText(const CString& text) { m_sLog = text; }

    // Seam: the engine's clock.
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    bool connect();
    void finish();
    // The output-to-file mode: the command's request written into the debug
    // command file; a failure shows the link's message.
    bool writeDebugRequest(const CKArmLinkCommand& command);

    CString m_sHost;
    int m_iPort;
    int m_iTimeout;
    CString m_sLog;
    std::unique_ptr<CKSocketIOJobExporter> m_pSink;
    std::function<int64_t()> m_clock;
};
