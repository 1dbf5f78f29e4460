/*
 * Turns the controller's replies into operator messages. Each handler takes the reply bytes, the
 * transport status and a message to fill, and returns true when the operation failed. A transport
 * error is always handled first, and the reply is read only when the status is ARM_STATUS_OK. Most
 * handlers are just a table of reply codes given to byTable(); the alarm and run-state handlers
 * then read a further field of the reply. findReplyHandler() picks a handler by its name from the
 * table in armReplyHandlers().
 */
#include "orvex/armctl/reply_handlers.h"

#include "orvex/armctl/arm_packet.h"

#include <cstring>
#include <initializer_list>

namespace {

// One reply code with its message. success states how the handler reports the code and is the
// inverse of its return value.
struct CodeText {
    int code;
    const char* text;
    bool success;
};

// Texts shared by several tables. A code such as -1035 has to be listed in each handler that
// expects it, as there is no common fallback table.
const char* const kWrongData = "Wrong data";
const char* const kBusy = "System is busy";
const char* const kFailed = "Operation is failed";
const char* const kSuccessful = "Operation is successful";

// The common shape of every coded handler: transport status first, then the
// reply code at `offset` looked up in the handler's rows.
bool byTable(std::span<const BYTE> reply, int status, CString& message, size_t offset,
             std::initializer_list<CodeText> rows)
{
    // The reply is not touched here, so it may be short or empty after a failed transfer.
    if (status != ARM_STATUS_OK) {
        message = transportStatusText(status);
        return true;
    }
    // The code is a signed 16-bit value: the word 0xFBF5 reads as -1035. Refusals are negative and
    // successes positive in the tables below.
    int code = armS16(reply, offset);
    for (const CodeText& row : rows) {
        if (row.code == code) {
            message = row.text;
            return !row.success;
        }
    }
    // A code without a row counts as a failure, so a new success code is refused until its handler
    // lists it.
    message = "Unknown error";
    return true;
}

} // namespace

// Meant for failed transfers only: ARM_STATUS_OK has no case and would give "Unknown error".
CString transportStatusText(int status)
{
    switch (status) {
    case ARM_STATUS_TIMEOUT: return CString(L"Connection overtime");
    case ARM_STATUS_RECEIVE_FAILED: return CString(L"Fail to communicate");
    case ARM_STATUS_BAD_CHECKSUM: return CString(L"Check code error");
    case ARM_STATUS_WRONG_GROUP: return CString(L"Some wrong in accepting information");
    default: return CString(L"Unknown error");
    }
}

// Has no row for -1029, which therefore shows as "Unknown error"; replyGeneralFailedBusy() knows
// both that code and the busy one.
bool replyGeneral(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{240, kSuccessful, true}, {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

// Like replyGeneral(), but with -1029 in place of the busy code. replyRunState() builds on it.
bool replyGeneralFailed(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{240, kSuccessful, true}, {-1035, kWrongData, false}, {-1029, kFailed, false}});
}

bool replyGeneralFailedBusy(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{240, kSuccessful, true}, {-1035, kWrongData, false}, {-1029, kFailed, false}, {-1016, kBusy, false}});
}

// The same rows as replyGeneralFailedBusy(), with the code read at ARM_OFFSET_SHORT_CODE. The two
// are not interchangeable, since the offset must match the form of the reply.
bool replyGeneralFailedBusyShort(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_SHORT_CODE,
                   {{240, kSuccessful, true}, {-1035, kWrongData, false}, {-1029, kFailed, false}, {-1016, kBusy, false}});
}

// Success is 190 here and 240 in replyOriginModeGeneral(), with the same texts. A 240 given to
// this handler ends as "Unknown error" and a failure.
bool replyOriginMode(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{190, "Setting origin mode successfully", true}, {-1035, kWrongData, false},
                    {-1025, "Fail to set origin mode", false}});
}

bool replyOriginModeGeneral(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{240, "Setting origin mode successfully", true}, {-1035, kWrongData, false},
                    {-1025, "Fail to set origin mode", false}});
}

// Knows the busy code, which the two origin-mode handlers do not.
bool replyDoorControl(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{210, "Setting door control successfully", true}, {-1035, kWrongData, false},
                    {-1027, "Fail to set door control", false}, {-1016, kBusy, false}});
}

// Has no row for -1035, so wrong data is reported as "Unknown error".
bool replyFileList(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{140, "Getting file successfully", true}, {-1016, kBusy, false}});
}

// Setting answers 390 and getting answers 400; the refusals of the two are the same.
bool replySetZOrigin(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{390, "Setting the origin of z-axis successfully", true}, {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

bool replyGetZOrigin(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{400, "Getting the origin of z-axis successfully", true}, {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

// The refusals both create-file handlers share, kept as rows so that they can stand inside a
// braced list. The macro is undefined again after its second use.
#define ARM_CREATE_FILE_REFUSALS                                                                         \
    {-1014, "Invalid operation", false}, {-1003, "Memory address error", false},                        \
        {-1002, "Not enough space to store", false}, {-1001, "FSiles number exceeds the permitted", false}

bool replyCreateFile(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_SHORT_CODE, {{100, "Creating file successfully", true}, ARM_CREATE_FILE_REFUSALS});
}

// Adds -1047 to the rows of replyCreateFile(), where that code would give "Unknown error".
bool replyCreateJobFile(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_SHORT_CODE,
                   {{100, "Creating file successfully", true}, {-1047, "Fail to create file", false}, ARM_CREATE_FILE_REFUSALS});
}

#undef ARM_CREATE_FILE_REFUSALS

// For commands whose reply carries no code to look at: a completed transfer is the whole success.
bool replyTransportOnly(std::span<const BYTE>, int s, CString& m)
{
    if (s != ARM_STATUS_OK) {
        m = transportStatusText(s);
        return true;
    }
    return false; // the message keeps the engine's "Operate success"
}

bool replyReboot(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{220, "Rebooting system successfully", true}, {-1028, "Fail to reboot system", false}});
}

bool replyRecoverDefaults(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{240, kSuccessful, true}, {-1029, kFailed, false}});
}

// Tells a failed stop (-1032) from the general failure (-1029).
bool replyStopTask(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{250, "Stopping task successfully", true}, {-1035, kWrongData, false},
                    {-1032, "Fail to stop task", false}, {-1029, kFailed, false}});
}

// Two codes are successes: 170 for a finished format and 270 with the text of one under way. The
// return value is false for both, so only the message tells them apart.
bool replyFormat(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{170, "Formatting disksuccessfully", true}, {270, "Formatting disk", true}, {-1035, kWrongData, false},
                    {-1021, "Fail to format disk", false}, {-1016, kBusy, false}});
}

bool replyRunFile(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{150, "Running file successfully", true}, {-1035, kWrongData, false},
                    {-1017, "Fail to run file", false}, {-1016, kBusy, false}});
}

// As with formatting, 160 and 260 both count as success and differ only in their text.
bool replyDeleteFile(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{160, "Deleting file successfully", true}, {260, "Deleting files", true}, {-1035, kWrongData, false},
                    {-1019, "System is running", false}, {-1018, "Fail to delete file", false}});
}

// Pairs 300 with -1049; replyGetHead() pairs 310 with -1050. The other two refusals are the same
// in both.
bool replySetHead(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{300, "Setting the head of laser successfully", true}, {-1049, "Oh, no, set up failure! Try again", false},
                    {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

bool replyGetHead(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{310, "Getting the head of laser successfully", true}, {-1050, "Oh, no, get it failure! Try again", false},
                    {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

bool replySpeedCurveStart(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{380, "Get speed curve datas successfully", true}, {-1048, "Get speed curve datas failed", false},
                    {-1035, kWrongData, false}});
}

// The log start succeeds with 280, the log head that replySystemLogHead() handles with 240.
bool replySystemLogStart(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{280, kSuccessful, true}, {-1035, kWrongData, false}, {-1016, kBusy, false}});
}

bool replySystemLogHead(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE, {{240, kSuccessful, true}, {-1037, "Fail to read log", false}});
}

// A missing error file (-1039) is returned as a failure, with its own text.
bool replyErrorFile(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{290, "Getting the error files", true}, {-1039, "No error file", false}, {-1035, kWrongData, false},
                    {-1029, kFailed, false}, {-1016, kBusy, false}});
}

// Accepts whatever bytes arrive without reading them. Unlike replyTransportOnly() it overwrites
// the message on success.
bool replyAnyData(std::span<const BYTE>, int s, CString& m)
{
    if (s != ARM_STATUS_OK) {
        m = transportStatusText(s);
        return true;
    }
    m = kSuccessful;
    return false;
}

bool replyAlarmStatus(std::span<const BYTE> r, int s, CString& m)
{
    bool failed = byTable(r, s, m, ARM_OFFSET_CODE,
                          {{230, "System is normal", true}, {410, "System is self-checking", true},
                           {-1030, "System works out of the way", true}, {-1029, kFailed, false}});
    // The row for -1030 is marked as success, so the handler returns false and the cause can be
    // added here. Testing failed first keeps the reply unread after a transport error.
    if (!failed && armS16(r, ARM_OFFSET_CODE) == -1030) {
        const char* detail = nullptr;
        // The cause is an unsigned 16-bit value at byte 10. With 1 the message becomes "System
        // works out of the way:Door is opened, please check it".
        switch (armU16(r, 10)) {
        case 1: detail = "Door is opened, please check it"; break;
        case 16: detail = "Cooling system makes wrong, please check it and the laser power supply"; break;
        case 85: detail = "Device Memory error"; break;
        case 170: detail = "Water conservation did not plug the power switch has been damaged or"; break;
        default: break;
        }
        // A cause without a text leaves the general message as it is.
        if (detail != nullptr) {
            m += L":";
            m += detail;
        }
    }
    return failed;
}

// Also tells through known whether the state has a text, since the returned string alone would not
// show this reliably. known may be null.
CString runStateText(uint32_t state, bool* known)
{
    const char* text = nullptr;
    // The numbers have gaps: 9, 11, 13 and 14, for example, have no text and end as unknown.
    switch (state) {
    case 2: text = "Systems is running"; break;
    case 3: text = "System is on pause status"; break;
    case 4: text = "Running is over"; break;
    case 5: text = "System stops work"; break;
    case 6: text = "System is setting origin"; break;
    case 7: text = "System is being back to origin"; break;
    case 8: text = "System is being back to the origin before run"; break;
    case 10: text = "System is being back to the origin"; break;
    case 12: text = "Something wrong in protection of system"; break;
    case 15: text = "Wrong choice of laser"; break;
    case 16: text = "System is accepting data"; break;
    case 17: text = "System update successfully"; break;
    case 18: text = "System read successfully"; break;
    case 19: text = "System data is being saved"; break;
    case 20: text = "System is saving update file"; break;
    case 55: text = "System is on wait status"; break;
    default: break;
    }
    if (known != nullptr)
        *known = text != nullptr;
    return CString(text != nullptr ? text : "Unknown error");
}

bool replyRunState(std::span<const BYTE> r, int s, CString& m)
{
    bool failed = replyGeneralFailed(r, s, m);
    // Past this test the reply has code 240 and its state field may be used.
    if (failed || armS16(r, ARM_OFFSET_CODE) != 240)
        return failed;
    bool known = false;
    // Replaces "Operation is successful" with the state's text. State 3 gives "System is on pause
    // status" and false; state 9 gives "Unknown error" and true.
    m = runStateText(armU32(r, 12), &known);
    return !known;
}

// A stopped head (-1045) and a paused system (-1042) are failures here, each with its own text.
bool replyJog(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_CODE,
                   {{240, kSuccessful, true}, {-1045, "Stop moving laser head", false}, {-1042, "System is pause", false},
                    {-1035, kWrongData, false}, {-1029, kFailed, false}, {-1016, kBusy, false}});
}

// Reads its code at ARM_OFFSET_SHORT_CODE, as the create-file handlers do.
bool replySystemParameters(std::span<const BYTE> r, int s, CString& m)
{
    return byTable(r, s, m, ARM_OFFSET_SHORT_CODE,
                   {{120, "System parameter is ok", true}, {-1015, "System parameter error", true},
                    {-1014, "Invalid operation", false}});
}

// The array is static, so the span and the names in it stay valid after the return.
std::span<const ArmReplyHandlerEntry> armReplyHandlers()
{
    // Each name repeats its function's name. A new handler needs a row here, or findReplyHandler()
    // cannot find it.
    static const ArmReplyHandlerEntry entries[] = {
        {"replyGeneral", replyGeneral},
        {"replyGeneralFailed", replyGeneralFailed},
        {"replyGeneralFailedBusy", replyGeneralFailedBusy},
        {"replyGeneralFailedBusyShort", replyGeneralFailedBusyShort},
        {"replyOriginMode", replyOriginMode},
        {"replyOriginModeGeneral", replyOriginModeGeneral},
        {"replyDoorControl", replyDoorControl},
        {"replyFileList", replyFileList},
        {"replySetZOrigin", replySetZOrigin},
        {"replyGetZOrigin", replyGetZOrigin},
        {"replyCreateFile", replyCreateFile},
        {"replyCreateJobFile", replyCreateJobFile},
        {"replyTransportOnly", replyTransportOnly},
        {"replyReboot", replyReboot},
        {"replyRecoverDefaults", replyRecoverDefaults},
        {"replyStopTask", replyStopTask},
        {"replyFormat", replyFormat},
        {"replyRunFile", replyRunFile},
        {"replyDeleteFile", replyDeleteFile},
        {"replySetHead", replySetHead},
        {"replyGetHead", replyGetHead},
        {"replySpeedCurveStart", replySpeedCurveStart},
        {"replyAnyData", replyAnyData},
        {"replySystemLogStart", replySystemLogStart},
        {"replySystemLogHead", replySystemLogHead},
        {"replyErrorFile", replyErrorFile},
        {"replyAlarmStatus", replyAlarmStatus},
        {"replyRunState", replyRunState},
        {"replyJog", replyJog},
        {"replySystemParameters", replySystemParameters},
    };
    return entries;
}

// Compares the exact name, case included. Null comes back for a null name and for an unknown one,
// so the result has to be tested before it is called.
ArmReplyHandler findReplyHandler(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const ArmReplyHandlerEntry& e : armReplyHandlers())
        if (std::strcmp(e.name, name) == 0)
            return e.handler;
    return nullptr;
}
