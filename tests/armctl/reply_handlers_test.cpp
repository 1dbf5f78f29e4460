// Reply handlers: (status, code[, detail or state]) -> (failed, text), one
// table for all of them, with the codes and texts as the controllers'
// tools have always shown them.
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/arm_packet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One call of a handler and what it must give back. The initializers in kRows are positional, so a
// new field belongs at the end or every row has to change. The two at fields are named after the
// byte offset at which the test writes them into the reply.
struct Row {
    // Has to match the registered name exactly: it is the key for findReplyHandler and also
    // decides, through isShortHandler, where the code is written.
    const char* handler;
    int status;
    // Kept as a signed int for readable rows but stored in 16 bits: -1035 goes into the reply as
    // 64501 and is -1035 again only when read as a signed 16-bit value.
    int code;
    uint16_t at10; // alarm detail
    uint32_t at12; // run state
    // The handler's return value, which does not follow from the tone of the text: code -1030 of
    // replyAlarmStatus reports an open door and still expects false, as does -1015 of
    // replySystemParameters.
    bool failed;
    // Compared as a whole string, so spelling and spacing count.
    const char* text;
};

// Codes have no meaning shared by all handlers, so each handler needs rows of its own: -1016 is
// "System is busy" for replyGeneral but "Unknown error" for replyGeneralFailed, and 240 is a
// success for replyGeneral but unknown to replyOriginMode. The code decides only with status 1;
// replyGeneral with status 2 fails although its code is 240. No test here checks that every
// registered handler has a row.
const Row kRows[] = {
    // Transport statuses come first in every handler.
    {"replyGeneral", 0, 240, 0, 0, true, "Connection overtime"},
    {"replyGeneral", 2, 240, 0, 0, true, "Fail to communicate"},
    {"replyGeneral", 3, 240, 0, 0, true, "Check code error"},
    {"replyGeneral", 4, 240, 0, 0, true, "Some wrong in accepting information"},
    {"replyGeneral", 7, 240, 0, 0, true, "Unknown error"},
    {"replyTransportOnly", 0, 0, 0, 0, true, "Connection overtime"},
    {"replyAnyData", 3, 0, 0, 0, true, "Check code error"},
    {"replySystemParameters", 2, 120, 0, 0, true, "Fail to communicate"},

    {"replyGeneral", 1, 240, 0, 0, false, "Operation is successful"},
    {"replyGeneral", 1, -1035, 0, 0, true, "Wrong data"},
    {"replyGeneral", 1, -1016, 0, 0, true, "System is busy"},
    {"replyGeneral", 1, -1029, 0, 0, true, "Unknown error"},
    {"replyGeneralFailed", 1, 240, 0, 0, false, "Operation is successful"},
    {"replyGeneralFailed", 1, -1029, 0, 0, true, "Operation is failed"},
    {"replyGeneralFailed", 1, -1016, 0, 0, true, "Unknown error"},
    {"replyGeneralFailedBusy", 1, -1016, 0, 0, true, "System is busy"},
    {"replyGeneralFailedBusy", 1, -1029, 0, 0, true, "Operation is failed"},
    {"replyGeneralFailedBusy", 1, 250, 0, 0, true, "Unknown error"},
    {"replyGeneralFailedBusyShort", 1, 240, 0, 0, false, "Operation is successful"},
    {"replyGeneralFailedBusyShort", 1, -1016, 0, 0, true, "System is busy"},
    {"replyOriginMode", 1, 190, 0, 0, false, "Setting origin mode successfully"},
    {"replyOriginMode", 1, 240, 0, 0, true, "Unknown error"},
    {"replyOriginMode", 1, -1025, 0, 0, true, "Fail to set origin mode"},
    {"replyOriginModeGeneral", 1, 240, 0, 0, false, "Setting origin mode successfully"},
    {"replyOriginModeGeneral", 1, -1035, 0, 0, true, "Wrong data"},
    {"replyDoorControl", 1, 210, 0, 0, false, "Setting door control successfully"},
    {"replyDoorControl", 1, -1027, 0, 0, true, "Fail to set door control"},
    {"replyDoorControl", 1, -1016, 0, 0, true, "System is busy"},
    {"replyFileList", 1, 140, 0, 0, false, "Getting file successfully"},
    {"replyFileList", 1, -1016, 0, 0, true, "System is busy"},
    {"replyFileList", 1, -1035, 0, 0, true, "Unknown error"},
    {"replySetZOrigin", 1, 390, 0, 0, false, "Setting the origin of z-axis successfully"},
    {"replyGetZOrigin", 1, 400, 0, 0, false, "Getting the origin of z-axis successfully"},
    {"replyGetZOrigin", 1, 390, 0, 0, true, "Unknown error"},
    {"replyCreateFile", 1, 100, 0, 0, false, "Creating file successfully"},
    {"replyCreateFile", 1, -1014, 0, 0, true, "Invalid operation"},
    {"replyCreateFile", 1, -1003, 0, 0, true, "Memory address error"},
    {"replyCreateFile", 1, -1002, 0, 0, true, "Not enough space to store"},
    {"replyCreateFile", 1, -1001, 0, 0, true, "FSiles number exceeds the permitted"},
    {"replyCreateFile", 1, -1047, 0, 0, true, "Unknown error"},
    {"replyCreateJobFile", 1, -1047, 0, 0, true, "Fail to create file"},
    {"replyCreateJobFile", 1, -1002, 0, 0, true, "Not enough space to store"},
    {"replyCreateJobFile", 1, 100, 0, 0, false, "Creating file successfully"},
    {"replyTransportOnly", 1, 1, 0, 0, false, "Operate success"},
    {"replyReboot", 1, 220, 0, 0, false, "Rebooting system successfully"},
    {"replyReboot", 1, -1028, 0, 0, true, "Fail to reboot system"},
    {"replyRecoverDefaults", 1, 240, 0, 0, false, "Operation is successful"},
    {"replyRecoverDefaults", 1, -1029, 0, 0, true, "Operation is failed"},
    {"replyRecoverDefaults", 1, -1035, 0, 0, true, "Unknown error"},
    {"replyStopTask", 1, 250, 0, 0, false, "Stopping task successfully"},
    {"replyStopTask", 1, -1032, 0, 0, true, "Fail to stop task"},
    {"replyStopTask", 1, -1029, 0, 0, true, "Operation is failed"},
    {"replyFormat", 1, 170, 0, 0, false, "Formatting disksuccessfully"},
    {"replyFormat", 1, 270, 0, 0, false, "Formatting disk"},
    {"replyFormat", 1, -1021, 0, 0, true, "Fail to format disk"},
    {"replyRunFile", 1, 150, 0, 0, false, "Running file successfully"},
    {"replyRunFile", 1, -1017, 0, 0, true, "Fail to run file"},
    {"replyDeleteFile", 1, 160, 0, 0, false, "Deleting file successfully"},
    {"replyDeleteFile", 1, 260, 0, 0, false, "Deleting files"},
    {"replyDeleteFile", 1, -1019, 0, 0, true, "System is running"},
    {"replyDeleteFile", 1, -1018, 0, 0, true, "Fail to delete file"},
    {"replySetHead", 1, 300, 0, 0, false, "Setting the head of laser successfully"},
    {"replySetHead", 1, -1049, 0, 0, true, "Oh, no, set up failure! Try again"},
    {"replyGetHead", 1, 310, 0, 0, false, "Getting the head of laser successfully"},
    {"replyGetHead", 1, -1050, 0, 0, true, "Oh, no, get it failure! Try again"},
    {"replySpeedCurveStart", 1, 380, 0, 0, false, "Get speed curve datas successfully"},
    {"replySpeedCurveStart", 1, -1048, 0, 0, true, "Get speed curve datas failed"},
    {"replyAnyData", 1, -1, 0, 0, false, "Operation is successful"},
    {"replyAlarmStatus", 1, 230, 0, 0, false, "System is normal"},
    {"replyAlarmStatus", 1, 410, 0, 0, false, "System is self-checking"},
    {"replyAlarmStatus", 1, -1029, 0, 0, true, "Operation is failed"},
    {"replyAlarmStatus", 1, -1030, 1, 0, false, "System works out of the way:Door is opened, please check it"},
    {"replyAlarmStatus", 1, -1030, 16, 0, false,
     "System works out of the way:Cooling system makes wrong, please check it and the laser power supply"},
    {"replyAlarmStatus", 1, -1030, 85, 0, false, "System works out of the way:Device Memory error"},
    {"replyAlarmStatus", 1, -1030, 170, 0, false,
     "System works out of the way:Water conservation did not plug the power switch has been damaged or"},
    {"replyAlarmStatus", 1, -1030, 2, 0, false, "System works out of the way"},
    {"replyAlarmStatus", 1, 240, 0, 0, true, "Unknown error"},
    {"replyRunState", 1, 240, 0, 2, false, "Systems is running"},
    {"replyRunState", 1, 240, 0, 3, false, "System is on pause status"},
    {"replyRunState", 1, 240, 0, 4, false, "Running is over"},
    {"replyRunState", 1, 240, 0, 5, false, "System stops work"},
    {"replyRunState", 1, 240, 0, 6, false, "System is setting origin"},
    {"replyRunState", 1, 240, 0, 7, false, "System is being back to origin"},
    {"replyRunState", 1, 240, 0, 8, false, "System is being back to the origin before run"},
    {"replyRunState", 1, 240, 0, 10, false, "System is being back to the origin"},
    {"replyRunState", 1, 240, 0, 12, false, "Something wrong in protection of system"},
    {"replyRunState", 1, 240, 0, 15, false, "Wrong choice of laser"},
    {"replyRunState", 1, 240, 0, 16, false, "System is accepting data"},
    {"replyRunState", 1, 240, 0, 17, false, "System update successfully"},
    {"replyRunState", 1, 240, 0, 18, false, "System read successfully"},
    {"replyRunState", 1, 240, 0, 19, false, "System data is being saved"},
    {"replyRunState", 1, 240, 0, 20, false, "System is saving update file"},
    {"replyRunState", 1, 240, 0, 55, false, "System is on wait status"},
    {"replyRunState", 1, 240, 0, 1, true, "Unknown error"},
    {"replyRunState", 1, 240, 0, 9, true, "Unknown error"},
    {"replyRunState", 1, 240, 0, 30, true, "Unknown error"},
    {"replyRunState", 1, -1035, 0, 55, true, "Wrong data"},
    {"replyRunState", 1, -1029, 0, 55, true, "Operation is failed"},
    {"replyJog", 1, 240, 0, 0, false, "Operation is successful"},
    {"replyJog", 1, -1045, 0, 0, true, "Stop moving laser head"},
    {"replyJog", 1, -1042, 0, 0, true, "System is pause"},
    {"replyJog", 1, -1016, 0, 0, true, "System is busy"},
    {"replySystemParameters", 1, 120, 0, 0, false, "System parameter is ok"},
    {"replySystemParameters", 1, -1015, 0, 0, false, "System parameter error"},
    {"replySystemParameters", 1, -1014, 0, 0, true, "Invalid operation"},
    {"replySystemParameters", 1, 240, 0, 0, true, "Unknown error"},
};

// Tells for which handlers the code goes to offset 6 instead of 8. A short-form handler left out
// of this list would find zeros at offset 6, and its success rows would fail.
bool isShortHandler(const std::string& name)
{
    // Whole names are compared because replyGeneralFailedBusy is a long-form handler while
    // replyGeneralFailedBusyShort is not; a prefix match would mix them up.
    return name == "replyGeneralFailedBusyShort" || name == "replyCreateFile" || name == "replyCreateJobFile" ||
           name == "replySystemParameters";
}

TEST(ReplyHandlers, EveryRowGivesItsResultAndText)
{
    for (const Row& row : kRows) {
        // All rows run through the same expectations, so this trace is what names the failing row.
        // It omits the detail and state, by which many replyAlarmStatus and replyRunState rows
        // differ.
        SCOPED_TRACE(std::string(row.handler) + " status " + std::to_string(row.status) + " code " +
                     std::to_string(row.code));
        ArmReplyHandler handler = findReplyHandler(row.handler);
        // Must stop here, since the pointer is called below. A misspelled handler name therefore
        // ends the whole test, and the rows after it are not run.
        ASSERT_NE(handler, nullptr);
        // Fresh zeros for each row, so nothing carries over from the previous one. The last field
        // takes bytes 12 to 15, which fits in 17.
        BYTE reply[17] = {};
        // The three writes never overlap: the code takes bytes 6 and 7 or 8 and 9, the detail 10
        // and 11, the state 12 to 15. That is why every row can write all of them, whichever its
        // handler reads.
        armPutU16(reply, isShortHandler(row.handler) ? 6 : 8, static_cast<uint16_t>(row.code));
        armPutU16(reply, 10, row.at10);
        armPutU32(reply, 12, row.at12);
        // The preset text is the one expected from replyTransportOnly with status 1, so that row
        // passes whether the handler writes it or leaves the message alone. Every other row
        // expects a different text, which proves that its handler replaced the preset.
        CString message(L"Operate success");
        // Has to run before the text is compared, because the call fills in message.
        EXPECT_EQ(handler(std::span<const BYTE>(reply), row.status, message), row.failed);
        EXPECT_EQ(message.ToNarrow(), row.text);
    }
}

TEST(ReplyHandlers, ShortFormReadsTheCodeAtSixNotEight)
{
    BYTE reply[9] = {};
    armPutU16(reply, 6, 100); // offset 8 is the checksum in the short form
    CString message;
    EXPECT_FALSE(replyCreateFile(std::span<const BYTE>(reply), 1, message));
    // Clears the success code, so that 100 is left only at offset 8 and a handler looking there
    // would be caught.
    armPutU16(reply, 6, 0);
    reply[8] = 100;
    EXPECT_TRUE(replyCreateFile(std::span<const BYTE>(reply), 1, message));
}

TEST(ReplyHandlers, TooShortTemplateReadsZerosInsteadOfPastItsEnd)
{
    // A 13-byte template handed to the run-state handler: the state at 12
    // does not fit and reads as 0, an unknown state.
    BYTE reply[13] = {};
    // A code that replyRunState accepts, so that the result depends on the state and not on a
    // rejected code.
    armPutU16(reply, 8, 240);
    CString message;
    EXPECT_TRUE(replyRunState(std::span<const BYTE>(reply, sizeof reply), 1, message));
    // The return value alone would not be enough: code -1029 also gives true, but with "Operation
    // is failed".
    EXPECT_EQ(message.ToNarrow(), "Unknown error");
}

// Looks every registered name up again. If two entries shared a name but had different handlers,
// the lookup could return only one of them and the other entry would fail.
TEST(ReplyHandlers, NamesAreUniqueAndFound)
{
    for (const ArmReplyHandlerEntry& e : armReplyHandlers())
        EXPECT_EQ(findReplyHandler(e.name), e.handler) << e.name;
    // The null result for an unknown name is what the table test relies on to notice a misspelled
    // handler.
    EXPECT_EQ(findReplyHandler("replyNothing"), nullptr);
}

} // namespace
