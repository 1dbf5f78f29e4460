// Reply handlers of the ARM link: plain functions that turn an exchange's
// transport status and the reply code into the link's message text. Each
// returns true when the command failed, false when it succeeded. A status
// other than 1 (reply received, sum and group right) sets the transport
// text and fails; with status 1 the reply code (at offset 8, or 6 in the
// short form) picks the text; a code the handler does not know gives
// "Unknown error" and failure.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <span>

// Transport statuses of one exchange.
inline constexpr int ARM_STATUS_TIMEOUT = 0;
inline constexpr int ARM_STATUS_OK = 1;
inline constexpr int ARM_STATUS_RECEIVE_FAILED = 2;
inline constexpr int ARM_STATUS_BAD_CHECKSUM = 3;
inline constexpr int ARM_STATUS_WRONG_GROUP = 4;

// The text of a transport status ("Unknown error" for any other value).
CString transportStatusText(int status);

// The reply template as the handler sees it: the bytes the exchange stored.
using ArmReplyHandler = bool (*)(std::span<const BYTE> reply, int status, CString& message);

bool replyGeneral(std::span<const BYTE> reply, int status, CString& message);
bool replyGeneralFailed(std::span<const BYTE> reply, int status, CString& message);
bool replyGeneralFailedBusy(std::span<const BYTE> reply, int status, CString& message);
bool replyGeneralFailedBusyShort(std::span<const BYTE> reply, int status, CString& message);
bool replyOriginMode(std::span<const BYTE> reply, int status, CString& message);
bool replyOriginModeGeneral(std::span<const BYTE> reply, int status, CString& message);
bool replyDoorControl(std::span<const BYTE> reply, int status, CString& message);
bool replyFileList(std::span<const BYTE> reply, int status, CString& message);
bool replySetZOrigin(std::span<const BYTE> reply, int status, CString& message);
bool replyGetZOrigin(std::span<const BYTE> reply, int status, CString& message);
bool replyCreateFile(std::span<const BYTE> reply, int status, CString& message);
bool replyCreateJobFile(std::span<const BYTE> reply, int status, CString& message);
bool replyTransportOnly(std::span<const BYTE> reply, int status, CString& message);
bool replyReboot(std::span<const BYTE> reply, int status, CString& message);
bool replyRecoverDefaults(std::span<const BYTE> reply, int status, CString& message);
bool replyStopTask(std::span<const BYTE> reply, int status, CString& message);
bool replyFormat(std::span<const BYTE> reply, int status, CString& message);
bool replyRunFile(std::span<const BYTE> reply, int status, CString& message);
bool replyDeleteFile(std::span<const BYTE> reply, int status, CString& message);
bool replySetHead(std::span<const BYTE> reply, int status, CString& message);
bool replyGetHead(std::span<const BYTE> reply, int status, CString& message);
bool replySpeedCurveStart(std::span<const BYTE> reply, int status, CString& message);
bool replyAnyData(std::span<const BYTE> reply, int status, CString& message);
// The system log's start (280 accepted) and header (240) and the error
// file's request (290 accepted, -1039 "No error file").
bool replySystemLogStart(std::span<const BYTE> reply, int status, CString& message);
bool replySystemLogHead(std::span<const BYTE> reply, int status, CString& message);
bool replyErrorFile(std::span<const BYTE> reply, int status, CString& message);
bool replyAlarmStatus(std::span<const BYTE> reply, int status, CString& message);
bool replyRunState(std::span<const BYTE> reply, int status, CString& message);
bool replyJog(std::span<const BYTE> reply, int status, CString& message);
bool replySystemParameters(std::span<const BYTE> reply, int status, CString& message);

// The text of a controller run state ("Unknown error" for a state the
// table does not list; `known` tells which).
CString runStateText(uint32_t state, bool* known = nullptr);

// The handlers by name, for the developers' tools; null for an unknown name.
struct ArmReplyHandlerEntry {
    const char* name;
    ArmReplyHandler handler;
};
std::span<const ArmReplyHandlerEntry> armReplyHandlers();
ArmReplyHandler findReplyHandler(const char* name);
