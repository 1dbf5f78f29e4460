// orvextool arm: talks to an ARM controller (or armsim) over the program's
// own link: connect with the link's boxes (answered without a display and
// echoed on standard error when the command fails), one exchange, close.
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_file_list.h"
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/reply_handlers.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "platform/message_box.h"
#include "tools/common/command_table.h"
#include "tools/orvextool/arm_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kConnectFailed = "Connections is failed,please check the communication setting is all right.";

bool parseNumber(const char* text, long lo, long hi, long& value)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool parseHex(const std::string& text, std::vector<BYTE>& out)
{
    std::string digits;
    for (char ch : text)
        if (ch != ' ' && ch != ':')
            digits += ch;
    if (digits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end != '\0')
            return false;
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

std::string hex(std::span<const BYTE> bytes)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : " %02x", bytes[i]);
        s += buf;
    }
    return s;
}

void printBoxes(std::FILE* out)
{
    for (const platform::ShownMessageBox& box : platform::shownMessageBoxes())
        std::fprintf(out, "box: %s\n", box.text.ToNarrow().c_str());
}

int fail(const CString& message)
{
    printBoxes(stderr);
    std::fprintf(stderr, "%s\n", message.ToNarrow().c_str());
    return 1;
}

int usage()
{
    printToolUsage("orvextool", stderr);
    return 2;
}

using orvextool::ArmArgs;

// The send command: one exchange of a request built from the arguments.
int sendCommand(CKArmCmdIO& io, CKSocketIOJobExporter& sink, const ArmArgs& a)
{
    const std::vector<char*>& r = a.rest;
    long group = 0;
    if (r.size() < 2 || !parseNumber(r[1], 0, 65535, group))
        return usage();
    const bool shortForm = isArmShortGroup(static_cast<unsigned>(group));
    size_t i = 2;
    long sub = 0;
    if (!shortForm) {
        if (r.size() < 3 || !parseNumber(r[2], 0, 65535, sub))
            return usage();
        i = 3;
    }
    std::vector<BYTE> payload;
    long replyLen = shortForm ? 9 : 13;
    long replyGroup = shortForm ? group + 1 : group;
    ArmReplyHandler handler = replyAnyData;
    for (; i < r.size(); ++i) {
        std::string opt = r[i];
        const char* v = i + 1 < r.size() ? r[i + 1] : nullptr;
        if (opt == "--payload" && v != nullptr && parseHex(v, payload))
            ++i;
        else if (opt == "--reply-len" && parseNumber(v, shortForm ? 7 : 9, ARM_REPLY_BUFFER_SIZE, replyLen))
            ++i;
        else if (opt == "--reply-group" && parseNumber(v, 0, 65535, replyGroup))
            ++i;
        else if (opt == "--handler" && v != nullptr && (handler = findReplyHandler(v)) != nullptr)
            ++i;
        else {
            std::fprintf(stderr, "orvextool arm send: bad argument %s\n", opt.c_str());
            return 2;
        }
    }
    const size_t head = shortForm ? ARM_SHORT_HEAD_SIZE : ARM_HEAD_SIZE;
    const size_t length = head + payload.size() + 1;
    if (length > ARM_REPLY_BUFFER_SIZE) {
        std::fprintf(stderr, "orvextool arm send: payload too long\n");
        return 2;
    }
    std::vector<BYTE> request(length);
    std::vector<BYTE> reply(static_cast<size_t>(replyLen));
    if (shortForm) {
        initArmShortPacket(request, static_cast<uint16_t>(group), static_cast<uint16_t>(length));
        initArmShortPacket(reply, static_cast<uint16_t>(replyGroup), static_cast<uint16_t>(replyLen));
    } else {
        initArmPacket(request, static_cast<uint16_t>(group), static_cast<uint16_t>(length), static_cast<uint16_t>(sub));
        initArmPacket(reply, static_cast<uint16_t>(replyGroup), static_cast<uint16_t>(replyLen), static_cast<uint16_t>(sub));
    }
    std::copy(payload.begin(), payload.end(), request.begin() + static_cast<std::ptrdiff_t>(head));
    bool ok;
    if (shortForm) {
        io.setShortReplyHandler(handler);
        ok = io.exchangeRetryShort(&sink, request, reply, static_cast<int>(a.tries));
    } else {
        io.setReplyHandler(handler);
        ok = io.exchangeRetry(&sink, request, reply, static_cast<int>(a.tries));
    }
    if (!ok)
        return fail(io.getMessage());
    std::printf("%s\n", io.getMessage().ToNarrow().c_str());
    size_t shown = std::min<size_t>(armU16(reply, ARM_OFFSET_LENGTH), reply.size());
    std::printf("%s\n", hex(std::span<const BYTE>(reply.data(), shown)).c_str());
    return 0;
}

int runArmCommand(CKArmCmdIO& io, CKSocketIOJobExporter& sink, const ArmArgs& a)
{
    const std::string cmd = a.rest[0];
    const int tries = static_cast<int>(a.tries);
    if (cmd == "status" || cmd == "runstate") {
        const bool status = cmd == "status";
        CKArmLinkPackets packets(status ? ARM_LINK_READ_STATE : ARM_LINK_STATE_TEXT);
        const std::span<BYTE> reply = packets.reply();
        io.setReplyHandler(status ? replyGeneralFailed : replyRunState);
        if (!io.exchangeRetry(&sink, packets.request(), reply, tries))
            return fail(io.getMessage());
        std::printf("%s\n", io.getMessage().ToNarrow().c_str());
        if (status) {
            uint32_t state = armU32(reply, 12);
            std::printf("code=%d detail=%u state=%u (%s)\n", armS16(reply, ARM_OFFSET_CODE), armU16(reply, 10), state,
                        runStateText(state).ToNarrow().c_str());
        }
        return 0;
    }
    if (cmd == "files") {
        std::vector<CKArmFileRecord> records;
        if (!readArmFileList(io, &sink, records))
            return fail(io.getMessage());
        std::printf("%s\n", io.getMessage().ToNarrow().c_str());
        for (const CKArmFileRecord& record : records)
            std::printf("%u %s\n", record.getIndex(), record.getName().ToNarrow().c_str());
        return 0;
    }
    if (cmd == "send")
        return sendCommand(io, sink, a);
    return usage();
}

int armCommand(int argc, char** argv)
{
    ArmArgs a;
    int i = 0;
    for (; i < argc; ++i) {
        std::string opt = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (opt == "--host" && v != nullptr)
            a.host = argv[++i];
        else if (opt == "--port" && parseNumber(v, 0, 65535, a.port))
            ++i;
        else if (opt == "--timeout" && parseNumber(v, 0, 3600000, a.timeout))
            ++i;
        else if (opt == "--tries" && parseNumber(v, 1, 1000, a.tries))
            ++i;
        else if (opt == "--no-ping")
            a.noPing = true;
        else if (opt == "--device" && parseNumber(v, 0, 1000000, a.device))
            ++i;
        else if (opt.rfind("--", 0) == 0)
            return usage();
        else
            break;
    }
    for (; i < argc; ++i)
        a.rest.push_back(argv[i]);
    if (a.port < 0 || a.rest.empty())
        return usage();
    // These open (and close) their own connections.
    if (std::strcmp(a.rest[0], "download") == 0)
        return orvextool::armDownload(a);
    if (std::strcmp(a.rest[0], "jog") == 0)
        return orvextool::armJog(a);

    platform::clearShownMessageBoxes();
    CKAlwaysReachable alwaysReachable;
    CKSocketIOJobExporter sink(CString(a.host.c_str()), static_cast<int>(a.port), static_cast<int>(a.timeout));
    if (a.noPing)
        sink.setReachability(&alwaysReachable);
    if (!sink.connect(true)) {
        CString text(kConnectFailed);
        if (!sink.getErrorText().IsEmpty())
            text += CString(L"\n") + sink.getErrorText();
        return fail(text);
    }
    CKArmCmdIO io(static_cast<UINT>(a.timeout));
    int rc = runArmCommand(io, sink, a);
    sink.closeConnection();
    return rc;
}

TOOL_COMMAND("arm",
             "arm [--host H] --port P [--timeout MS] [--tries N] [--no-ping] [--device N] CMD\n"
             "talks to an ARM controller (host 127.0.0.1, time-out 2000 ms, 1 try) for device N of\n"
             "the settings folder (else its current device, else the default ARM device); message\n"
             "boxes of download and jog are lines \"box: TEXT\" on standard error, a question's\n"
             "line ending in its answer ([OK], [Cancel], [Yes], [No]); CMD is one of\n"
             "  status                  the controller's status: message, code, detail and run state\n"
             "  runstate                the run state's text\n"
             "  files                   the stored files, INDEX NAME per line\n"
             "  send GROUP [SUB] [--payload HEX] [--reply-len N] [--reply-group G] [--handler NAME]\n"
             "                          one exchange (no SUB in groups 1, 3, 7, 19); prints the reply in hex\n"
             "  download [--stored] JOB [--name NAME] [--params-ok] [--offline PATH] [--cancel-at PCT]\n"
             "                          downloads the job file (NAME: JOB's file name); --stored sends\n"
             "                          it as a stored file; --params-ok answers a parameter mismatch\n"
             "                          with OK; --offline keeps a failed job as PATH; --cancel-at\n"
             "                          cancels once the progress reaches PCT\n"
             "  jog up|down|left|right [--mm D] [--hold MS] [--presses K]\n"
             "                          presses K times (1), relative by D mm with --mm, holds MS ms\n"
             "                          (200), releases",
             armCommand);

} // namespace
