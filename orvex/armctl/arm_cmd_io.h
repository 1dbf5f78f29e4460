// CKArmCmdIO: the request/reply engine of the ARM link. It checksums a
// request, sends it through a connected socket sink, waits for the reply of
// the expected command group within the time-out, retries a given number of
// times and turns the outcome into a message text through the reply handler
// the caller chose. It also writes bare packets into a system-parameter file
// or the debug command file instead of the controller.
//
// The reply template is the caller's packet-sized record: before an
// exchange it holds the expected reply's magic, group, length and (in the
// sub-command form) sub-command; afterwards the reply. Replies are checked
// against it: another group, or in the sub-command form another
// sub-command, is a foreign reply (status 4); a length below head plus sum,
// above the template's length or above the 10240-byte reply buffer is a
// failed receive (status 2); nothing is ever written past the template.
//
// Time-outs count the whole seconds elapsed since the wait began: a wait
// ends once time-out < elapsed whole seconds x 1000, so 2000 ms ends after
// 3 seconds and 900 ms after 1 (never sooner, wherever in a second the wait
// began). Between polls the engine blocks in the sink until data arrives or
// 100 ms pass.
#pragma once

#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CKJobExporter;
class CKSocketIOJobExporter;

// A reply handler meant for the short (no sub-command) form.
struct ArmShortReplyHandler {
    ArmReplyHandler fn = nullptr;
};

// An open system-parameter file that takes whole packets.
class IKPacketFile {
public:
    virtual ~IKPacketFile() = default;
    virtual bool isFileOpen() const = 0;
    virtual bool appendPacket(const BYTE* packet, int length) = 0;
};

// A clock in milliseconds (steady by default; tests inject their own).
using ArmWallClock = std::function<int64_t()>;

class CKArmCmdIO {
public:
    explicit CKArmCmdIO(UINT timeoutMs);
    CKArmCmdIO(ArmReplyHandler handler, UINT timeoutMs);
    CKArmCmdIO(ArmShortReplyHandler handler, UINT timeoutMs);
    CKArmCmdIO(const CKArmCmdIO&) = delete;
    CKArmCmdIO& operator=(const CKArmCmdIO&) = delete;
    virtual ~CKArmCmdIO();

    // Up to `tries` exchanges (at least one); the template's head is restored
    // after each failed one. True on success; else getMessage says why.
    bool exchangeRetry(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, int tries);
    bool exchangeRetryShort(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, int tries);

    // Waits for a packet the controller sends on its own, straight into the
    // template, without a group check: the short form (6-byte head) within
    // the object's time-out, or the sub-command form within `seconds`.
    bool waitReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply);
    bool waitReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply, int seconds);

    // Receives exactly `count` raw bytes within the time-out; a closed peer
    // ends the wait at once, a null sink or buffer fails at once.
    bool receiveBytes(CKSocketIOJobExporter* sink, BYTE* buffer, int count);

    // Appends a checksummed packet to an open system-parameter file.
    bool writeCommand(IKPacketFile* file, std::span<BYTE> packet);
    // Writes a checksummed packet as the whole content of a file sink (the
    // debug command file): open (creating it afresh), write, close.
    bool writeCommand(CKJobExporter* file, std::span<BYTE> packet);

    CString getMessage() const { return m_sMessage; }
    void setReplyHandler(ArmReplyHandler handler) { m_pReplyHandler = handler; }
    void setShortReplyHandler(ArmReplyHandler handler) { m_pShortReplyHandler = handler; }
    UINT getTimeout() const { return m_uTimeout; }
    void setTimeout(UINT timeoutMs) { m_uTimeout = timeoutMs; }
    // Replaces the wall clock (tests); an empty function restores it.
    void setClock(ArmWallClock clock) { m_clock = std::move(clock); }

    static int64_t clockMilliseconds();
    // The debug command file of the output-to-file mode: "job.tmp" in the
    // platform's dump folder of the program folder (made when missing).
    static std::string debugCommandFilePath();

private:
    bool exchangeOnce(CKSocketIOJobExporter* sink, std::span<BYTE> request, std::span<BYTE> reply, bool shortForm);
    bool sendPacket(CKSocketIOJobExporter* sink, BYTE* packet, int length);
    int readReply(CKSocketIOJobExporter* sink, std::span<BYTE> reply, bool shortForm, int& received);
    bool finish(std::span<BYTE> reply, int status, bool shortForm);
    // Both waitReply: the next packet of the form asked for, until it came
    // or more than limitMs went by (counted in whole seconds).
    bool awaitPacket(CKSocketIOJobExporter* sink, std::span<BYTE> reply, bool shortForm, int64_t limitMs);
    int64_t startTime() const;
    int64_t elapsedSeconds(int64_t startMs) const;
    // The request's length from its field, or 0 when the field does not fit.
    static int requestLength(std::span<const BYTE> packet, bool shortForm);

    BYTE m_replyBuffer[ARM_REPLY_BUFFER_SIZE];
    CString m_sMessage;
    ArmReplyHandler m_pReplyHandler = nullptr;
    ArmReplyHandler m_pShortReplyHandler = nullptr;
    UINT m_uTimeout;
    ArmWallClock m_clock;
};
