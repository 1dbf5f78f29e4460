/*
 * Checks how the controller's system log and error file are requested, received, decoded and
 * saved, first through the free functions and then through the model behind the dialog. A log read
 * has two steps on one channel: the request goes out, then the receive waits for a header and
 * takes the body. Most tests talk to a simulator over loopback, while the length limit is tried on
 * a hand-built header and the output-to-file mode needs no controller. The reachability default
 * and the output-to-file switch outlive a test, so the tests that set them put them back.
 */
#include "orvex/machine/controller_log.h"
#include "machine_link_fixture.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/settings/output_switch.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogRead {
    bool ok = false;
    CString text, error;
};

// Sends the request and then receives on the same link. The request is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value, so the receive runs even after a
// failed request.
LogRead readLog(SimLink& link, CKArmCmdIO& io)
{
    LogRead r;
    EXPECT_TRUE(requestArmSystemLog(io, link.sink.get(), r.error)) << r.error.ToUtf8();
    r.ok = receiveArmSystemLog(io, link.sink.get(), r.text, r.error);
    return r;
}

} // namespace

TEST(ControllerLog, HeaderCasesAndBody)
{
    struct Case {
        std::string log;
        bool ok;
        std::string text; // the text, or the failure text
    };
    // An empty log is a failure with its own text. The second log is given its length of 20 so
    // that the bytes after the NUL reach the simulator; the text must stop at the NUL, after 13
    // characters.
    const Case cases[] = {
        {"", false, "No log file"},
        {std::string("first\r\nsecond\0hidden", 20), true, "first\r\nsecond"},
        // GBK bytes of the words for "system log".
        {"\xCF\xB5\xCD\xB3\xC8\xD5\xD6\xBE ok", true, "\xE7\xB3\xBB\xE7\xBB\x9F\xE6\x97\xA5\xE5\xBF\x97 ok"},
    };
    for (const Case& c : cases) {
        armsim::Options o;
        o.haveLog = true;
        o.log = bytesOf(c.log);
        SimLink link(o);
        CKArmCmdIO io(2000);
        LogRead r = readLog(link, io);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ((r.ok ? r.text : r.error).ToUtf8(), c.text);
        EXPECT_TRUE(link.sim.saw("rx 15/2 9 ok"));
    }
}

TEST(ControllerLog, NoHeaderWithinSixtySecondsIsATimeOut)
{
    armsim::Options o;
    o.haveLog = true;
    o.log = bytesOf("late");
    o.logMs = 3000;
    SimLink link(o);
    CKArmCmdIO io(2000);
    LogRead r;
    ASSERT_TRUE(requestArmSystemLog(io, link.sink.get(), r.error));
    // Each look at the clock is seven seconds later.
    auto now = std::make_shared<std::atomic<int64_t>>(0);
    // Set after the request, so only the wait for the header runs on the false clock. The lambda
    // shares ownership of the counter, which the test reads afterwards.
    io.setClock([now] { return now->fetch_add(7000); });
    r.ok = receiveArmSystemLog(io, link.sink.get(), r.text, r.error);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.ToUtf8(), "Connection overtime");
    // The wait ended once more than 60 whole seconds had passed.
    EXPECT_GT(now->load(), 60000);
    // With the check above this allows nine to twelve looks at the clock (63000 to 84000), so a
    // wait that ran on much longer would fail too.
    EXPECT_LT(now->load(), 90000);
}

TEST(ControllerLog, ModelSavesTheLogAsUtf16AndTheErrorFileUnchanged)
{
    armsim::Options o;
    o.haveLog = true;
    o.log = bytesOf("abc\xC8\xD5"); // "abc" and one GBK character
    o.haveErrorFile = true;
    // Zeros at both ends and bytes above 0x7F: treating the file as text would shorten or change
    // it.
    o.errorFile = {0, 1, 2, 0xFF, 0x55, 0xAA, 0};
    Sim sim(o);
    CKAlwaysReachable reach;
    CKSocketIOJobExporter::setDefaultReachability(&reach);
    CKTabSyslogModel model(CString(L"127.0.0.1"), sim.port(), 2000);
    {
        Boxes boxes;
        ASSERT_TRUE(model.readLog());
        EXPECT_TRUE(boxes.texts().empty());
    }
    // Five bytes arrive, but the two GBK bytes make one character.
    EXPECT_EQ(model.getLogText().GetLength(), 4);
    const std::string home = platform::programFolder();
    ASSERT_TRUE(model.saveLog(home + "log.txt"));
    // Each character is stored low byte first, so U+65E5 becomes E5 65, and no byte order mark
    // comes before the text.
    EXPECT_EQ(fileBytes(home + "log.txt"), std::string("a\0b\0c\0\xE5\x65", 8));

    {
        Boxes boxes;
        EXPECT_TRUE(model.readErrorFile([&](std::string& path) {
            path = home + "err.dru";
            return true;
        }));
        EXPECT_TRUE(boxes.texts().empty());
    }
    EXPECT_EQ(fileBytes(home + "err.dru"), std::string("\0\1\2\xFF\x55\xAA\0", 7));
    EXPECT_TRUE(sim.saw("tx 11/5 37 290"));

    // A cancelled save ends the command without a message.
    {
        Boxes boxes;
        EXPECT_TRUE(model.readErrorFile([](std::string&) { return false; }));
        EXPECT_TRUE(boxes.texts().empty());
    }
    // A file that cannot be created.
    {
        Boxes boxes;
        EXPECT_FALSE(model.readErrorFile([&](std::string& path) {
            path = home + "no/such/folder/err.dru";
            return true;
        }));
        // The message names the file it could not make.
        ASSERT_EQ(boxes.texts().size(), 1u);
        // rfind from position 0 is a "starts with" test, which leaves the rest of the message
        // free.
        EXPECT_EQ(boxes.texts()[0].rfind("Fail to create file " + home + "no/such/folder/err.dru", 0), 0u)
            << boxes.texts()[0];
    }
    CKSocketIOJobExporter::setDefaultReachability(nullptr);
}

TEST(ControllerLog, NoErrorFileAndRefusedLengths)
{
    {
        SimLink link;
        CKArmCmdIO io(2000);
        std::vector<BYTE> bytes;
        CString error;
        EXPECT_FALSE(readArmErrorFile(io, link.sink.get(), bytes, error));
        EXPECT_EQ(error.ToUtf8(), "No error file");
    }
    // A header announcing more than 16 MiB is refused before anything is
    // sized by it: a fake reply sets the length.
    BYTE head[17];
    initArmPacket(head, 15, 17, 2);
    armPutU16(head, 8, 240);
    armPutU32(head, 12, ARM_MAX_LOG_BYTES + 1);
    CString message;
    EXPECT_FALSE(replySystemLogHead(head, ARM_STATUS_OK, message));
    // The code field is 16 bits wide, so -1037 is stored as 64499. The oversized length is still
    // in the header; only the code differs from the call before.
    armPutU16(head, 8, static_cast<uint16_t>(-1037));
    EXPECT_TRUE(replySystemLogHead(head, ARM_STATUS_OK, message));
    EXPECT_EQ(message.ToUtf8(), "Fail to read log");
}

TEST(ControllerLog, SavedLogOfNCharactersIsTwoNBytes)
{
    const std::string path = platform::programFolder() + "n.txt";
    CString error;
    // Zero characters must still succeed and leave an empty file. The single "x" tells UTF-16 from
    // UTF-8: at 1000 the alternating one-byte and three-byte characters would make 2000 bytes in
    // UTF-8 as well.
    for (int n : {0, 1, 1000}) {
        CString text;
        for (int i = 0; i < n; ++i)
            text += (i % 2) ? L"\x65E5" : L"x";
        ASSERT_TRUE(saveArmLogText(path, text, error));
        EXPECT_EQ(fileBytes(path).size(), static_cast<size_t>(2 * n));
    }
}

TEST(ControllerLog, OutputToFileWritesTheRequestsInsteadOfConnecting)
{
    // Port 1 on loopback has no listener: a connect would fail with a box.
    struct Case {
        bool errorFile;
        std::string bytes;
    };
    // Both requests are nine bytes long and differ in group (15 or 11) and sub-command (2 or 5).
    // The last byte equals the low byte of the sum of the eight before it: 0x119 gives 0x19 and
    // 0x118 gives 0x18.
    const Case cases[] = {
        {false, std::string("\xAA\x55\x0F\x00\x09\x00\x02\x00\x19", 9)},
        {true, std::string("\xAA\x55\x0B\x00\x09\x00\x05\x00\x18", 9)},
    };
    setOutputToFile(true);
    for (const Case& c : cases) {
        Boxes boxes;
        CKTabSyslogModel model(L"127.0.0.1", 1, 500);
        model.setLogText(L"kept");
        bool asked = false;
        // The callback records that it was asked for a path. No file arrives in this mode, so
        // there is nothing to save and it must not run.
        const bool ok = c.errorFile ? model.readErrorFile([&](std::string&) { return asked = true; })
                                    : model.readLog();
        EXPECT_TRUE(ok);
        EXPECT_FALSE(asked);
        EXPECT_TRUE(boxes.texts().empty());
        EXPECT_EQ(model.getLogText().ToUtf8(), "kept");
        // The second pass finds only its own nine bytes, so a new command replaces the file's
        // content and is not appended.
        EXPECT_EQ(fileBytes(CKArmCmdIO::debugCommandFilePath()), c.bytes);
    }
    // The switch is global: left on, later tests would write their requests to the file and not
    // connect.
    setOutputToFile(false);
}
