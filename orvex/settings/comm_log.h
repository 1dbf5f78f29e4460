// The communication log and the facts about the computer that support
// needs: the log "log.tmp" in the program folder, to which the RD connection
// and the RD job download append time-stamped entries; the texts of the
// processor load, the active network adapters and the host's IPv4 addresses
// that go into those entries; a report of every network adapter; and the
// recursive folder copy of the system log export.
//
// log.tmp is UTF-16LE text that starts with a byte-order mark. Each entry is
// the local time "%d-%d-%d-%02d:%02d:%02d " followed by the entry text; the
// file starts afresh when it has grown above 512000 bytes.
#pragma once

#include "platform/afx.h"

#include <functional>
#include <optional>

// Entry kinds of writeCommLog.
enum CKCommLogKind {
    COMMLOG_OPENFILE = 0,  // "OpenFile " + text + "\r\n"
    COMMLOG_CONNECT = 1,   // "Connect-WLAN " + adapters + host addresses + text + "\r\n", or "Connect-USB " + text + "\r\n"
    COMMLOG_SENDFILE = 2,  // "SendFile " + text + "\r\n"
    // any other kind: the text as it is
};

inline constexpr ULONGLONG COMMLOG_MAX_BYTES = 512000;

// The program folder followed by "log.tmp".
CString getCommLogPath();

// Appends one entry; a file error loses the entry silently. A connect entry
// takes the WLAN form when the current device's network "ConnectType" is 1,
// the USB form otherwise and without a current device.
void writeCommLog(int kind, const CString& text);

// Where writeCommLog learns the current device's "ConnectType": the device
// list installs a function answering it, nullopt when there is no current
// device. Without one, there is no current device.
void setCommLogConnectTypeSource(std::function<std::optional<int>()> source);

// The difference of the low 32-bit halves of two system times (100 ns
// units), modulo 2 to the 32nd power.
DWORD fileTimeDifference(const FILETIME& earlier, const FILETIME& later);
// "CPU %d%% " with the processor load in percent between the given system
// times (taken earlier with GetSystemTimes) and now; empty when no processor
// time has passed or the times cannot be read.
CString cpuLoadText(const FILETIME& idleTime, const FILETIME& kernelTime, const FILETIME& userTime);

// "Adapter", then "+" and the name and a blank for each Ethernet or wireless
// adapter that is up.
CString adapterListText();
// "IP", then "+" and each IPv4 address the host's own name resolves to.
CString hostAddressText();
// Appends the report of every adapter (name, description, type, MAC,
// addresses with mask and gateway) and a closing "\r\n" to a UTF-16LE file,
// with a byte-order mark first when the file is empty or new. The report is
// added whole or not at all: false when the file cannot be opened or written
// (it then holds what it held before).
bool writeAdapterReport(const CString& path);

// Copies the files and subfolders of the source folder into the target
// folder, replacing files of the same names; symbolic links are copied as
// links and never followed. False when the target folder is missing and
// cannot be made, and when the target lies in the source (the copy would
// never end); a single copy that fails is skipped.
bool copyFolder(const CString& source, const CString& target);
