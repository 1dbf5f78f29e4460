/*
 * Plays a machine controller on a loopback TCP port, answering a framed binary protocol from
 * simulated state and injecting faults on request. Command-line text becomes Options, from which a
 * Server builds one Controller shared by all connections; each accepted socket gets its own thread
 * and Session. Session::feed turns received bytes into packets or raw file content and returns
 * Actions, which Server::serve carries out in order, so the protocol code does not touch the
 * socket. Shared state is guarded by the Controller's m_mutex. Functions ending in Locked expect
 * it to be held, while takeFault, takeCut and therefore emit lock it themselves and must be called
 * without it.
 */
#include "tools/armsim/armsim_core.h"

#include "orvex/armctl/arm_job_commands.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace armsim {

namespace {

// Largest length a packet header may announce. Session::feed closes the connection on a bigger one
// instead of collecting it.
constexpr size_t kMaxPacket = 10240;
// Limits both the records loaded at start and the distinct names accepted by uploads. It also
// matches the delete request, whose 108 bytes are 8 head bytes, 99 flags and the sum.
constexpr size_t kMaxFiles = 99;
// One directory record: the name from offset 0 with at most 19 bytes and a zero, the file index at
// 20 and the data length at 24, both as 32-bit words.
constexpr size_t kRecordSize = 72;
constexpr uint32_t kCurveBytes = 24; // two samples of the four speed-curve channels

// Fields are little-endian, so the bytes AA 55 read as 0x55AA. A field that does not fit in the
// packet reads as 0, which a caller cannot tell from a stored zero.
uint16_t u16(const Bytes& p, size_t off) { return off + 2 <= p.size() ? static_cast<uint16_t>(p[off] | p[off + 1] << 8) : 0; }
uint32_t u32(const Bytes& p, size_t off)
{
    if (off + 4 > p.size())
        return 0;
    // Each byte is widened before its shift; a plain uint8_t would be promoted to int, and a top
    // byte of 0x80 or more would not fit there after shifting by 24.
    return static_cast<uint32_t>(p[off]) | static_cast<uint32_t>(p[off + 1]) << 8 | static_cast<uint32_t>(p[off + 2]) << 16 |
           static_cast<uint32_t>(p[off + 3]) << 24;
}
// A field that does not fit is left out silently, so the packet keeps its size.
void put16(Bytes& p, size_t off, uint16_t v)
{
    if (off + 2 <= p.size()) {
        p[off] = static_cast<uint8_t>(v);
        p[off + 1] = static_cast<uint8_t>(v >> 8);
    }
}
void put32(Bytes& p, size_t off, uint32_t v)
{
    if (off + 4 <= p.size())
        for (int i = 0; i < 4; ++i)
            p[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::string hexText(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Labels a packet for the log: "11/3" with a sub-command, "1/-" when the sub-command is negative
// because the group has none.
std::string groupSub(int group, int sub)
{
    return std::to_string(group) + "/" + (sub < 0 ? std::string("-") : std::to_string(sub));
}

// One known request: its length (0: any), the reply's group, sub-command,
// length and success code.
struct Command {
    // A sub of -1 marks a group without sub-command. Lengths count the whole packet, from the two
    // start bytes to the sum byte.
    int group, sub, requestLength, replyGroup, replySub, replyLength;
    int16_t code;
};

// Supplies the default answer to each request; handlePacket copies a row into a reply and then
// overrides fields or code as the state demands. The reply may carry another number than the
// request, as 15/3 answered by 15/4. A request length of 0 switches off the length check, so those
// handlers must cope with any size from 9 bytes up.
const Command kCommands[] = {
    // Files and firmware (no sub-command).
    {1, -1, 33, 2, -1, 9, 100},
    {3, -1, 9, 4, -1, 9, 0},
    {7, -1, 81, 8, -1, 9, 120},
    {19, -1, 9, 20, -1, 73, 240},
    // Stored files.
    {11, 1, 9, 11, 1, 25, 140},
    {11, 2, 13, 11, 2, 13, 150},
    {11, 3, 108, 11, 3, 211, 260},
    {11, 4, 9, 11, 4, 25, 270},
    {11, 5, 9, 11, 5, 37, -1039},
    {11, 6, 13, 11, 6, 13, 240},
    {11, 7, 13, 11, 7, 13, 240},
    // Parameter blocks: odd writes, even reads.
    {12, 1, 0, 12, 1, 13, 240}, {12, 2, 9, 12, 2, 49, 240},
    {12, 3, 0, 12, 3, 13, 240}, {12, 4, 9, 12, 4, 49, 240},
    {12, 5, 0, 12, 5, 13, 240}, {12, 6, 9, 12, 6, 49, 240},
    {12, 7, 0, 12, 7, 13, 240}, {12, 8, 9, 12, 8, 49, 240},
    {12, 9, 0, 12, 9, 13, 240}, {12, 10, 9, 12, 10, 33, 240},
    {12, 11, 0, 12, 11, 13, 240}, {12, 12, 9, 12, 12, 33, 240},
    {12, 13, 0, 12, 13, 13, 300}, {12, 14, 9, 12, 14, 25, 310},
    {12, 19, 0, 12, 19, 13, 390}, {12, 20, 9, 12, 20, 21, 400},
    {12, 21, 0, 12, 21, 13, 240}, {12, 22, 9, 12, 22, 77, 240},
    // Switches and controller commands.
    {13, 1, 13, 13, 1, 17, 190}, {13, 2, 9, 13, 2, 17, 240},
    {13, 3, 13, 13, 3, 17, 210}, {13, 4, 9, 13, 4, 17, 240},
    {13, 5, 9, 13, 5, 17, 240},  {13, 6, 9, 13, 6, 13, 220},
    {13, 7, 9, 13, 7, 13, 230},  {13, 8, 9, 13, 8, 21, 240},
    {13, 9, 13, 13, 9, 13, 240}, {13, 10, 9, 13, 10, 13, 240},
    {13, 11, 13, 13, 11, 13, 240}, {13, 12, 9, 13, 12, 13, 240},
    {13, 13, 13, 13, 13, 13, 240},
    {13, 15, 13, 13, 15, 13, 240}, {13, 16, 9, 13, 16, 13, 240},
    {13, 17, 13, 13, 17, 13, 240}, {13, 18, 9, 13, 18, 13, 240},
    {13, 19, 13, 13, 19, 13, 240}, {13, 20, 9, 13, 20, 13, 240},
    {13, 21, 13, 13, 21, 13, 240}, {13, 22, 9, 13, 22, 13, 240},
    {13, 23, 13, 13, 23, 13, 240}, {13, 24, 9, 13, 24, 13, 240},
    // Run control, head and firmware information.
    {14, 1, 9, 14, 1, 13, 240}, {14, 2, 9, 14, 2, 13, 240},
    {14, 3, 9, 14, 3, 13, 240}, {14, 4, 9, 14, 4, 13, 250},
    {14, 5, 13, 14, 5, 13, 240}, {14, 6, 13, 14, 6, 13, 240},
    {14, 7, 13, 14, 7, 13, 240}, {14, 8, 17, 14, 8, 13, 240},
    {14, 9, 11, 14, 9, 93, 240},
    // Status, system log and speed curve.
    {15, 1, 9, 15, 1, 17, 240}, {15, 2, 9, 15, 2, 13, 280},
    {15, 3, 9, 15, 4, 17, 380}, {15, 5, 9, 15, 6, 525, 0},
};

// Short groups are looked up with sub -1, as the table lists them. A null result makes
// handlePacket answer -1035.
const Command* findCommand(int group, int sub)
{
    for (const Command& c : kCommands)
        if (c.group == group && c.sub == sub)
            return &c;
    return nullptr;
}

} // namespace

// Decides the packet layout. These groups have no sub-command and carry the reply code at offset
// 6; the others have the sub-command at 6 and the code at 8. Every reader and writer of a header
// must agree on this list.
bool isShortGroup(unsigned group)
{
    switch (group) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 19: case 20:
        return true;
    default:
        return false;
    }
}

// Stores the sum of all bytes but the last, modulo 256, in the last byte. For AA 55 03 and a sum
// byte the total is 0x102, so 02 is stored. Any field changed afterwards makes the sum wrong, so
// this comes last.
void sealPacket(Bytes& p)
{
    if (p.empty())
        return;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        sum = static_cast<uint8_t>(sum + p[i]);
    p.back() = sum;
}

// Recomputes the sum as sealPacket does. An empty packet counts as wrong, and a single byte is
// right only when it is zero.
bool sumIsRight(const Bytes& p)
{
    if (p.empty())
        return false;
    uint8_t sum = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i)
        sum = static_cast<uint8_t>(sum + p[i]);
    return p.back() == sum;
}

// These words are both the spelling accepted by parseFault and the text written to the log, so
// renaming one changes the command line too.
const char* faultName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::Drop: return "drop";
    case FaultKind::Delay: return "delay";
    case FaultKind::BadSum: return "badsum";
    case FaultKind::Short: return "short";
    case FaultKind::Disconnect: return "disconnect";
    case FaultKind::WrongGroup: return "wronggroup";
    case FaultKind::Oversize: return "oversize";
    case FaultKind::Refuse: return "refuse";
    case FaultKind::Code: return "code";
    case FaultKind::Cut: return "cut";
    }
    return "?";
}

// Accepts a decimal number within lo and hi, both included, and rejects empty text, trailing
// characters and overflow. The value is left untouched on failure. Leading blanks and a plus sign
// pass, because strtol takes them.
static bool parseInt(const std::string& text, long lo, long hi, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// A word in decimal or with a 0x prefix in hexadecimal.
static bool parseWord(const std::string& text, long& value)
{
    // A bare "0x" fails the size test, goes to the decimal parser and is rejected there at the x.
    // The 32-bit upper bound needs a long wider than 32 bits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        char* end = nullptr;
        errno = 0;
        unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
        if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFUL)
            return false;
        value = static_cast<long>(v);
        return true;
    }
    return parseInt(text, 0, 0xFFFFFFFFL, value);
}

// The lower bound is written as a difference because 2147483648 alone would not fit a 32-bit long
// before being negated.
static bool parseSigned(const std::string& text, long& value)
{
    return parseInt(text, -2147483647L - 1, 2147483647L, value);
}

// Clears the output only once the file is open. After a read error it returns false but leaves the
// part already read, so callers must look at the result.
static bool readWholeFile(const std::string& path, Bytes& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the file is closed.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Reads a kind followed by comma-separated key=value options, where a repeated key overrides the
// earlier one. "code,group=11,value=-5,count=1" gives kind Code, group 11, value -5 and count 1.
// The fault is reset first, so on failure it holds defaults mixed with whatever was already
// parsed.
bool parseFault(const std::string& text, Fault& fault, std::string& error)
{
    fault = Fault{};
    size_t start = 0;
    bool first = true;
    // The test includes the position at the end of the text, so an empty string yields one empty
    // kind and "drop," one empty option; both are then rejected.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (first) {
            static const FaultKind kinds[] = {FaultKind::Drop,       FaultKind::Delay,      FaultKind::BadSum,
                                              FaultKind::Short,      FaultKind::Disconnect, FaultKind::WrongGroup,
                                              FaultKind::Oversize,   FaultKind::Refuse,     FaultKind::Code,
                                              FaultKind::Cut};
            bool found = false;
            for (FaultKind k : kinds)
                if (item == faultName(k)) {
                    fault.kind = k;
                    found = true;
                }
            if (!found) {
                error = "unknown fault kind \"" + item + "\"";
                return false;
            }
            first = false;
        } else {
            size_t eq = item.find('=');
            std::string key = item.substr(0, eq);
            long v = 0;
            // A reply code is a signed 16-bit field; it may also be given as its unsigned form.
            const long lo = key == "value" ? -32768 : 0;
            // Both forms end up as the same 16 bits in the packet: 65535 and -1 are sent alike.
            const long hi = key == "value" ? 65535 : 1000000000;
            bool ok = eq != std::string::npos && parseInt(item.substr(eq + 1), lo, hi, v);
            if (ok && key == "value")
                fault.value = static_cast<int>(v);
            else if (ok && key == "after")
                fault.after = v;
            else if (ok && key == "group")
                fault.group = static_cast<int>(v);
            else if (ok && key == "sub")
                fault.sub = static_cast<int>(v);
            else if (ok && key == "count")
                fault.count = static_cast<int>(v);
            else if (ok && key == "ms")
                fault.ms = static_cast<int>(v);
            else {
                error = "bad fault option \"" + item + "\"";
                return false;
            }
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // The text itself is searched, since a default value or after cannot be told from one that was
    // given. The comma in the pattern holds because the kind always comes first.
    bool hasValue = text.find(",value=") != std::string::npos;
    bool hasAfter = text.find(",after=") != std::string::npos;
    // Parsed groups start at 0, so a negative one means the option was not given.
    if (fault.kind == FaultKind::Code && (fault.group < 0 || !hasValue)) {
        error = "the code fault needs group and value";
        return false;
    }
    if (fault.kind == FaultKind::Cut && !hasAfter) {
        error = "the cut fault needs after";
        return false;
    }
    return true;
}

// Expects argv to begin with the first option, as a program name would be refused as unknown.
// Parsing stops at the first error, leaving o partly filled. A repeated single-valued option takes
// its last value, whereas each --fault is added to the list.
bool parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    bool havePort = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the option's argument and moves i past it, so the loop does not read the
        // argument as an option. Most branches replace its error text with their own; --fault lets
        // it through.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--port") {
            // Port 0 is allowed: the system then picks a free one, which Server::listen reads
            // back.
            if (!value(v) || !parseInt(v, 0, 65535, n)) {
                error = "bad --port";
                return false;
            }
            o.port = static_cast<int>(n);
            havePort = true;
        } else if (a == "--state") {
            if (!value(v)) {
                error = "bad --state";
                return false;
            }
            // "2,detail=7" sets state 2 and detail 7. Without a comma the whole text is the state
            // and the detail keeps its earlier value.
            std::string state = v.substr(0, v.find(','));
            if (!parseInt(state, 0, 0xFFFFFFFFL, n)) {
                error = "bad --state";
                return false;
            }
            o.state = static_cast<uint32_t>(n);
            if (size_t c = v.find(','); c != std::string::npos) {
                std::string rest = v.substr(c + 1);
                if (rest.rfind("detail=", 0) != 0 || !parseInt(rest.substr(7), 0, 65535, n)) {
                    error = "bad --state detail";
                    return false;
                }
                o.detail = static_cast<uint16_t>(n);
            }
        } else if (a == "--job-ms") {
            if (!value(v) || !parseInt(v, 0, 100000000, n)) {
                error = "bad --job-ms";
                return false;
            }
            o.jobMs = static_cast<int>(n);
        } else if (a == "--hex") {
            o.hex = true;
        } else if (a == "--store") {
            if (!value(v) || v.empty()) {
                error = "bad --store";
                return false;
            }
            o.storeDir = v;
        } else if (a == "--log" || a == "--error-file" || a == "--curve") {
            // One branch serves three options by choosing the target buffer. The matching flag is
            // set only after a successful read, so an empty file still counts as given.
            Bytes* into = a == "--log" ? &o.log : a == "--error-file" ? &o.errorFile : &o.curve;
            if (!value(v) || !readWholeFile(v, *into)) {
                error = "cannot read " + a + " file";
                return false;
            }
            (a == "--log" ? o.haveLog : a == "--error-file" ? o.haveErrorFile : o.haveCurve) = true;
        } else if (a == "--log-ms" || a == "--curve-chunk") {
            // The chunk must be at least 1 or a curve transfer would not advance, and at most 512
            // because the 525-byte reply has 12 bytes before the data and one sum byte after it.
            const bool chunk = a == "--curve-chunk";
            if (!value(v) || !parseInt(v, chunk ? 1 : 0, chunk ? 512 : 100000000, n)) {
                error = "bad " + a;
                return false;
            }
            (chunk ? o.curveChunk : o.logMs) = static_cast<int>(n);
        } else if (a == "--firmware-words") {
            // Starting from an empty list lets a repeated option replace the earlier words instead
            // of adding to them.
            o.firmwareWords.clear();
            if (!value(v)) {
                error = "bad --firmware-words";
                return false;
            }
            size_t at = 0;
            while (at <= v.size()) {
                size_t comma = v.find(',', at);
                std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                if (!parseWord(item, n)) {
                    error = "bad --firmware-words";
                    return false;
                }
                o.firmwareWords.push_back(static_cast<uint32_t>(n));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            // Request 14/9 answers with exactly twenty words: 12 bytes, 80 bytes of words and the
            // sum make its 93-byte reply.
            if (o.firmwareWords.size() != 20) {
                error = "--firmware-words needs twenty words";
                return false;
            }
        } else if (a == "--versions") {
            // Six fields are split at commas: a device number, four texts and a signed panel
            // version. The texts may be empty but cannot contain a comma. A missing argument
            // leaves the list empty and fails the count below.
            std::vector<std::string> f;
            if (value(v)) {
                size_t at = 0;
                for (;;) {
                    size_t comma = v.find(',', at);
                    f.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                    if (comma == std::string::npos)
                        break;
                    at = comma + 1;
                }
            }
            long panel = 0;
            // The device number is held to eight decimal digits because the reply to request 19
            // packs it as four two-digit bytes.
            if (f.size() != 6 || !parseInt(f[0], 0, 99999999, n) || !parseSigned(f[5], panel)) {
                error = "bad --versions";
                return false;
            }
            o.haveVersions = true;
            o.deviceNumber = static_cast<uint32_t>(n);
            o.firmwareVersion = f[1];
            o.fpgaVersion = f[2];
            o.thirdVersion = f[3];
            o.programmeTime = f[4];
            o.panelVersion = static_cast<int32_t>(panel);
        } else if (a == "--selfcheck") {
            // MS[,code=C][,detail=D]
            if (i + 1 >= argc) {
                error = "bad --selfcheck";
                return false;
            }
            std::string text = argv[++i];
            size_t at = 0;
            bool first = true;
            while (at <= text.size()) {
                size_t comma = text.find(',', at);
                std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                char* end = nullptr;
                long v = 0;
                std::string number = part;
                // The first part is the time and later parts name their target.
                // "500,code=-3,detail=2" gives 500 ms, code -3 and detail 2.
                int* into = &o.selfCheckMs;
                if (!first) {
                    if (part.rfind("code=", 0) == 0) {
                        number = part.substr(5);
                        into = &o.selfCheckCode;
                    } else if (part.rfind("detail=", 0) == 0) {
                        number = part.substr(7);
                        into = &o.selfCheckDetail;
                    } else {
                        error = "bad --selfcheck";
                        return false;
                    }
                }
                v = std::strtol(number.c_str(), &end, 10);
                // No errno test is needed: on overflow strtol returns the largest or smallest
                // long, and both lie outside the ranges tested here.
                if (number.empty() || *end != 0 || v < (first ? 0 : -32768) || v > (first ? 600000 : 65535)) {
                    error = "bad --selfcheck";
                    return false;
                }
                *into = static_cast<int>(v);
                first = false;
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            o.haveSelfCheck = true;
        } else if (a == "--records") {
            Bytes all;
            // An empty file passes and gives no records. A remainder means a cut record, which the
            // Controller must not get, since its constructor reads the name bytes without a size
            // check.
            if (!value(v) || !readWholeFile(v, all) || all.size() % kRecordSize != 0 ||
                all.size() / kRecordSize > kMaxFiles) {
                error = "cannot read --records file (whole 72-byte records, at most 99)";
                return false;
            }
            o.records.clear();
            for (size_t at = 0; at < all.size(); at += kRecordSize)
                o.records.emplace_back(all.begin() + static_cast<long>(at),
                                       all.begin() + static_cast<long>(at + kRecordSize));
        } else if (a == "--state-seq") {
            // Cleared first, so a second --state-seq replaces the first one.
            o.stateSeq.clear();
            if (!value(v)) {
                error = "bad --state-seq";
                return false;
            }
            size_t at = 0;
            for (;;) {
                size_t comma = v.find(',', at);
                std::string item = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                // An item is STATE or STATE:DETAIL, and a missing detail counts as 0. "2:5,4"
                // therefore gives the pairs (2, 5) and (4, 0).
                size_t colon = item.find(':');
                long detail = 0;
                if (!parseInt(item.substr(0, colon), 0, 0xFFFFFFFFL, n) ||
                    (colon != std::string::npos && !parseInt(item.substr(colon + 1), 0, 65535, detail))) {
                    error = "bad --state-seq";
                    return false;
                }
                o.stateSeq.emplace_back(static_cast<uint32_t>(n), static_cast<uint16_t>(detail));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else if (a == "--final-ms") {
            if (!value(v) || !parseInt(v, 0, 100000000, n)) {
                error = "bad --final-ms";
                return false;
            }
            o.finalMs = static_cast<int>(n);
        } else if (bool ok = true; parseFocusOption(argc, argv, i, o, ok, error)) {
            // A true result means the option was taken by parseFocusOption; ok then tells whether
            // its argument could be used.
            if (!ok)
                return false;
        } else if (a == "--fault") {
            Fault f;
            if (!value(v) || !parseFault(v, f, error))
                return false;
            // The order on the command line matters, because takeFault uses the first entry that
            // fits.
            o.faults.push_back(f);
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // The port has to be named even when the choice is left to the system with 0.
    if (!havePort) {
        error = "--port is required";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

std::string checkJob(const Bytes& file)
{
    // Walks the commands that follow the header up to the end command, testing command and row
    // sums on the way, then the stored lengths and the file sum. The first failure wins and is
    // returned as a word, with the offset of the offending command where there is one, such as
    // "row 900".
    const size_t size = file.size();
    if (size < ARM_JOB_HEADER_SIZE + 2)
        return "end " + std::to_string(ARM_JOB_HEADER_SIZE);
    const size_t sumAt = size - 2; // the file sum: the last two bytes
    auto at = [](const char* what, size_t offset) { return std::string(what) + " " + std::to_string(offset); };
    uint32_t rowSum = 0;
    size_t pos = ARM_JOB_HEADER_SIZE;
    for (;;) {
        if (pos >= sumAt)
            return at("end", pos);
        const CKArmCommandInfo* info = armCommandInfo(file[pos]);
        // The fixed part must lie inside the file before the trailing length is asked for:
        // armCommandTrailingLength receives a bare pointer and cannot know where the data ends.
        if (info == nullptr || pos + static_cast<size_t>(info->length) > sumAt)
            return at("end", pos);
        const uint8_t* c = &file[pos];
        const size_t fixed = static_cast<size_t>(info->length);
        const size_t whole = fixed + static_cast<size_t>(armCommandTrailingLength(c));
        if (pos + whole > sumAt)
            return at("end", pos);
        const BYTE opcode = armOpcodeOf(c[0]);
        // The command sum is the last byte of the fixed part and covers the bytes before it;
        // trailing data is not included.
        if (info->sum == CKArmSumKind::Command && armByteSum(c, static_cast<int>(fixed) - 1) != c[fixed - 1])
            return at("command", pos);
        if (opcode == KMCMD_ENGRAVE_ROW_START) {
            // A row start resets the total and adds nothing itself. Commands of the Row kind then
            // add all their bytes, trailing data included.
            rowSum = 0;
        } else if (info->sum == CKArmSumKind::Row) {
            for (size_t i = 0; i < whole; ++i)
                rowSum += c[i];
        } else if (opcode == KMCMD_ENGRAVE_ROW_END) {
            // The row end contributes its first two bytes only, as the next two hold the expected
            // total, low byte first. The comparison is modulo 65536: a total of 70000 must be
            // stored as 4464.
            rowSum += c[0] + c[1];
            if (static_cast<uint16_t>(rowSum) != static_cast<uint16_t>(c[2] | c[3] << 8))
                return at("row", pos);
        }
        pos += whole;
        if (armIsEndCommand(opcode)) {
            // The file sum must follow the end command at once.
            if (pos != sumAt)
                return at("end", pos);
            break;
        }
    }
    const uint32_t length = static_cast<uint32_t>(size);
    // The file length is stored twice, in the header at offset 20 and 4 bytes past the end of the
    // header, and both must equal the real size, file sum included.
    if (u32(file, 20) != length || u32(file, ARM_JOB_HEADER_SIZE + 4) != length)
        return "filesize";
    uint32_t sum = 0;
    for (size_t i = 0; i < sumAt; ++i)
        sum += file[i];
    // Unlike the little-endian fields, this sum is stored high byte first. A total of 0x12345 is
    // kept modulo 65536 and appears as the bytes 23 45.
    if (static_cast<uint16_t>(file[sumAt] << 8 | file[sumAt + 1]) != static_cast<uint16_t>(sum))
        return "filesum";
    return "ok";
}

// Makes a raw code page 936 name printable as UTF-8 for the log. Control characters, quotes,
// backslashes and bytes that do not convert become \xNN, so a name cannot break the log line or
// the quotes around it; a line feed, for example, appears as \x0a.
std::string displayName(const std::string& raw)
{
    std::string out;
    // If the converter cannot be opened, the loop still runs and every byte from 0x80 up is
    // escaped.
    iconv_t cd = iconv_open("UTF-8", "CP936");
    auto escape = [&](uint8_t b) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        out += buf;
    };
    size_t i = 0;
    while (i < raw.size()) {
        const uint8_t b = static_cast<uint8_t>(raw[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F || b == '"' || b == '\\')
                escape(b);
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A double-byte character (lead 0x81-0xFE) or the single byte 0x80.
        const size_t n = b >= 0x81 && b <= 0xFE && i + 1 < raw.size() ? 2 : 1;
        bool converted = false;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            char in[2] = {raw[i], n == 2 ? raw[i + 1] : '\0'};
            char utf8[8];
            char* src = in;
            char* dst = utf8;
            size_t srcLeft = n, dstLeft = sizeof utf8;
            // This call with null arguments puts the converter back in its initial state, so a
            // failed character does not affect the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0) {
                out.append(utf8, static_cast<size_t>(dst - utf8));
                converted = true;
            }
        }
        if (converted) {
            i += n;
        } else {
            // Only the lead byte is given up. The following byte is looked at again on its own, so
            // a quote behind a broken lead byte is still escaped.
            escape(b);
            ++i;
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
    return out;
}

// ---------------------------------------------------------------------------

Controller::Controller(const Options& options, Log log)
    : m_options(options), m_faultUses(options.faults.size(), 0), m_log(std::move(log)), m_state(options.state),
      m_detail(options.detail)
{
    // Loaded records become files without data. The name ends at the first zero or after 19 bytes,
    // and the record is kept whole so that a listing can return it byte for byte.
    for (const Bytes& rec : options.records) {
        size_t n = 0;
        while (n < 19 && rec[n] != 0)
            ++n;
        m_files.push_back({std::string(reinterpret_cast<const char*>(rec.data()), n), Bytes(), rec});
    }
    // A controller started in state 2 runs a job of --job-ms.
    if (m_state == 2)
        m_runEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.jobMs);
}

// Gives the number by which clients address a file. A loaded record carries its own at offset 20;
// an uploaded file uses its position, which moves down when an earlier file is deleted. The caller
// holds m_mutex.
uint32_t Controller::fileIndexLocked(size_t i) const
{
    const Bytes& rec = m_files[i].record;
    if (rec.size() < 24)
        return static_cast<uint32_t>(i);
    return static_cast<uint32_t>(rec[20] | rec[21] << 8 | rec[22] << 16 | static_cast<uint32_t>(rec[23]) << 24);
}

// Returns a position in m_files, or -1. If two files have the same index, the first one is found.
// The caller holds m_mutex.
long Controller::findFileLocked(uint32_t index) const
{
    for (size_t i = 0; i < m_files.size(); ++i)
        if (fileIndexLocked(i) == index)
            return static_cast<long>(i);
    return -1;
}

// The callback runs under m_logMutex, which keeps lines from several connections apart. It must
// not log through this controller again, or it would wait for a lock its own thread holds.
void Controller::log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (m_log)
        m_log(line);
}

// Returns the first configured fault that fits the packet and uses up one of its counts, or null.
// A negative group or sub fits anything and a negative count is unlimited. Refuse and Cut are
// passed over because acceptConnection and takeCut spend them. The pointer leads into
// m_options.faults and outlives the lock, so that list must not change.
const Fault* Controller::takeFault(int group, int sub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_options.faults.size(); ++i) {
        const Fault& f = m_options.faults[i];
        if (f.kind == FaultKind::Refuse || f.kind == FaultKind::Cut || (f.group >= 0 && f.group != group) ||
            (f.sub >= 0 && f.sub != sub))
            continue;
        if (f.count >= 0 && m_faultUses[i] >= f.count)
            continue;
        ++m_faultUses[i];
        return &f;
    }
    return nullptr;
}

// Called once at the start of each download and returns the number of bytes after which to close,
// or -1. The count is used up even if the file turns out too short to reach that point.
long Controller::takeCut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t i = 0; i < m_options.faults.size(); ++i) {
        const Fault& f = m_options.faults[i];
        if (f.kind != FaultKind::Cut || (f.count >= 0 && m_faultUses[i] >= f.count))
            continue;
        ++m_faultUses[i];
        return f.after;
    }
    return -1;
}

int Controller::nextConnection()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ++m_connections;
}

// Uses up at most one Refuse fault per connection. The inner block ends before the log call, so
// m_mutex is not held while the callback runs.
bool Controller::acceptConnection()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool refuse = false;
        for (size_t i = 0; i < m_options.faults.size() && !refuse; ++i) {
            const Fault& f = m_options.faults[i];
            if (f.kind == FaultKind::Refuse && (f.count < 0 || m_faultUses[i] < f.count)) {
                ++m_faultUses[i];
                refuse = true;
            }
        }
        if (!refuse)
            return true;
    }
    log("fault refuse");
    return false;
}

// No timer ends a job: state 2 turns into 4 when somebody asks after the end time. A job of 1000
// ms still reads as 2 at 999 ms and as 4 from 1000 ms on. Code that depends on the state should
// ask here instead of reading m_state.
uint32_t Controller::currentStateLocked()
{
    if (m_state == 2 && std::chrono::steady_clock::now() >= m_runEnd)
        m_state = 4;
    return m_state;
}

// Takes m_mutex itself, so code already holding it must use currentStateLocked.
uint32_t Controller::runState()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return currentStateLocked();
}

// Returns a copy, file contents included, which the caller can read without the lock while
// sessions go on changing the store.
std::vector<Controller::File> Controller::files() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

// ---------------------------------------------------------------------------

Bytes Session::reply(int group, int sub, int length, int16_t code, bool shortForm)
{
    // Builds a zero-filled packet with start mark, group, length and code; the sub-command is
    // ignored in the short form. The last byte stays 0 until emit seals the packet, so callers may
    // still fill in fields.
    Bytes p(static_cast<size_t>(length), 0);
    put16(p, 0, 0x55AA);
    put16(p, 2, static_cast<uint16_t>(group));
    put16(p, 4, static_cast<uint16_t>(length));
    if (shortForm) {
        put16(p, 6, static_cast<uint16_t>(code));
    } else {
        put16(p, 6, static_cast<uint16_t>(sub));
        put16(p, 8, static_cast<uint16_t>(code));
    }
    return p;
}

// Every framed packet built by the session, apart from the focus answer, leaves through here: at
// most one fault is applied, then the packet is sealed, logged and queued. The result is the code
// as sent, after any code fault, or kNotSent if the packet was dropped or the connection closed.
// Callers use it to decide whether a download starts and whether a file is kept.
int Session::emit(Bytes packet, int group, int sub, std::vector<Action>& out)
{
    const Fault* fault = m_controller.takeFault(group, sub);
    if (fault != nullptr) {
        m_controller.log(std::string("fault ") + faultName(fault->kind));
        switch (fault->kind) {
        case FaultKind::Drop:
            return kNotSent;
        case FaultKind::Disconnect:
            out.push_back({Action::Close, {}, 0});
            // Stops the loop in feed and the packets that handlePacket would still add.
            m_closed = true;
            return kNotSent;
        case FaultKind::Delay:
            // The pause is queued ahead of the packet, which is then sent unchanged.
            out.push_back({Action::Sleep, {}, fault->ms});
            break;
        case FaultKind::WrongGroup:
            // Changed before sealing, so the sum is right and the group alone is wrong.
            put16(packet, 2, static_cast<uint16_t>(u16(packet, 2) + 1));
            break;
        case FaultKind::Oversize:
            // Only the length field lies; the packet keeps its true size, so a receiver that
            // believes the header waits for bytes that do not come.
            put16(packet, 4, 60000);
            break;
        case FaultKind::Code:
            put16(packet, isShortGroup(u16(packet, 2)) ? 6 : 8, static_cast<uint16_t>(fault->value));
            break;
        default:
            break;
        }
    }
    // Sealing follows the field changes above so that those faults still carry a correct sum. The
    // bad-sum fault has to act after it, or it would be repaired here.
    sealPacket(packet);
    if (fault != nullptr && fault->kind == FaultKind::BadSum)
        packet.back() = static_cast<uint8_t>(packet.back() + 1);
    int pg = u16(packet, 2);
    bool shortForm = isShortGroup(static_cast<unsigned>(pg));
    // The 16-bit field is turned back into a signed number: 0xFBF5 is logged and returned as
    // -1035.
    int code = static_cast<int16_t>(u16(packet, shortForm ? 6 : 8));
    std::string line = "tx " + groupSub(pg, shortForm ? -1 : u16(packet, 6)) + " " + std::to_string(u16(packet, 4)) +
                       " " + std::to_string(code);
    // The header fields are read before the cut. A 13-byte packet shrinks to 6 bytes while its
    // header still says 13.
    if (fault != nullptr && fault->kind == FaultKind::Short)
        packet.resize(packet.size() / 2);
    if (m_controller.m_options.hex)
        line += " " + hexText(packet.data(), packet.size());
    m_controller.log(line);
    out.push_back({Action::Send, std::move(packet), 0});
    return code;
}

// Ends a download once all announced bytes are in, or at once for an empty file. It checks the
// content, writes the optional copy, queues the end packet and last of all moves the data into the
// store. The caller must not hold m_mutex.
void Session::finishDownload(std::vector<Action>& out)
{
    m_inRaw = false;
    const std::string k = std::to_string(m_stream);
    const bool firmware = m_rawKind != 0;
    if (firmware)
        m_controller.log("firmware " + k + " kind " + std::to_string(m_rawKind) + " \"" + displayName(m_rawName) + "\" " +
                         std::to_string(m_raw.size()) + " complete");
    else
        m_controller.log("file " + k + " \"" + displayName(m_rawName) + "\" " + std::to_string(m_raw.size()) + " complete");
    // 0 reports a good file and 1 a bad one. Files under 514 bytes are not checked and keep 0.
    uint16_t code = 0;
    if (firmware) {
        // Firmware is not checked here; it never joins the file store.
    } else if (m_raw.size() >= 514 && m_raw[512] == KMCMD_FILE_START) {
        std::string verdict = checkJob(m_raw);
        m_controller.log("job " + k + (verdict == "ok" ? " ok" : " bad " + verdict));
        if (verdict != "ok")
            code = 1;
    } else if (m_raw.size() >= 514) {
        // Not a job: only its trailing file sum is checked.
        uint32_t sum = 0;
        for (size_t i = 0; i + 2 < m_raw.size(); ++i)
            sum += m_raw[i];
        // The stored sum has its high byte first, as in checkJob, and covers everything before
        // these two bytes.
        uint16_t stored = static_cast<uint16_t>(m_raw[m_raw.size() - 2] << 8 | m_raw.back());
        if (stored != static_cast<uint16_t>(sum & 0xFFFF))
            code = 1;
    }
    // The copy is written whatever the check said, firmware included, and is named after the
    // stream number: stream 3 goes to 3.bin. A failure is logged but does not change the code sent
    // to the client.
    const std::string& dir = m_controller.m_options.storeDir;
    if (!dir.empty()) {
        std::string path = dir + "/" + k + ".bin";
        // Whole or not at all: written beside the stored file and renamed
        // over it, so a failed store leaves an earlier one as it was.
        const std::string fresh = path + ".new";
        std::FILE* f = std::fopen(fresh.c_str(), "wb");
        bool written = f != nullptr && std::fwrite(m_raw.data(), 1, m_raw.size(), f) == m_raw.size();
        // fclose flushes buffered data, so a write can fail as late as here; such a file must not
        // be renamed into place.
        if (f != nullptr && std::fclose(f) != 0)
            written = false;
        written = written && std::rename(fresh.c_str(), path.c_str()) == 0;
        if (!written) {
            std::remove(fresh.c_str());
            m_controller.log("store failed " + path);
        }
    }
    Bytes end = reply(4, -1, 9, static_cast<int16_t>(code), true);
    {
        // The reply is kept before emit can alter or drop it. Request 3 can then fetch the real
        // result after a lost or falsified answer.
        std::lock_guard<std::mutex> lock(m_controller.m_mutex);
        m_controller.m_lastEnd = end;
    }
    // The file joins the store unless the controller reported it bad (a
    // code fault counts: the sender is told to send it again).
    int sent = emit(end, 4, -1, out);
    // The focus measurement's answer follows the file that asked for it.
    if (!firmware && sent != kNotSent && m_rawName == "FocusTest" && !m_controller.m_options.focusSamples.empty()) {
        // These bytes go straight to the action list, without faults and without a tx line. If the
        // end packet was not sent, no focus answer follows.
        Bytes answer = focusAnswerPacket(m_controller.m_options);
        m_controller.log("focus " + std::to_string(m_controller.m_options.focusCode) + " " +
                         std::to_string(m_controller.m_options.focusLength));
        out.push_back({Action::Send, std::move(answer), 0});
        out.push_back({Action::Send, focusAnswerData(m_controller.m_options), 0});
    }
    // When the answer was lost, the result of the check decides; otherwise the code actually sent
    // does. A fault that sends 1 thus keeps a good file out of the store, and one that sends 0
    // lets a bad one in.
    if (!firmware && (sent == kNotSent ? code != 1 : sent != 1)) {
        std::lock_guard<std::mutex> lock(m_controller.m_mutex);
        bool replaced = false;
        for (Controller::File& f : m_controller.m_files)
            if (f.name == m_rawName && !replaced) {
                // Only the data is replaced, so a file that came from a loaded record keeps it and
                // is still listed with it. The flag limits this to the first match, as m_raw is
                // empty of content after the move.
                f.data = std::move(m_raw);
                replaced = true;
            }
        if (!replaced)
            m_controller.m_files.push_back({m_rawName, std::move(m_raw), Bytes()});
    }
    // Assigning a fresh vector gives the memory back; clear would keep the capacity of a large
    // file for as long as the session lives.
    m_raw = Bytes();
}

// Called when the connection is over. A download still open is logged with received and announced
// bytes, such as "400/1000 incomplete", and thrown away; nothing reaches the store.
void Session::end()
{
    if (m_inRaw) {
        m_inRaw = false;
        if (m_rawKind != 0)
            m_controller.log("firmware " + std::to_string(m_stream) + " kind " + std::to_string(m_rawKind) + " \"" +
                             displayName(m_rawName) + "\" " + std::to_string(m_raw.size()) + "/" +
                             std::to_string(m_rawLength) + " incomplete");
        else
            m_controller.log("file " + std::to_string(m_stream) + " \"" + displayName(m_rawName) + "\" " +
                             std::to_string(m_raw.size()) + "/" + std::to_string(m_rawLength) + " incomplete");
        m_raw.clear();
    }
}

// Handles one complete packet. It logs the request, takes the default reply from kCommands,
// rejects damaged input, updates shared state under the lock while filling in the reply, and
// queues the packets and raw bytes after the lock is released. The order in out is the order on
// the wire.
void Session::handlePacket(const Bytes& packet, std::vector<Action>& out)
{
    Controller& c = m_controller;
    const int group = u16(packet, 2);
    const bool shortForm = isShortGroup(static_cast<unsigned>(group));
    const int sub = shortForm ? -1 : u16(packet, 6);
    const bool sumOk = sumIsRight(packet);
    std::string line = "rx " + groupSub(group, sub) + " " + std::to_string(packet.size()) + (sumOk ? " ok" : " badsum");
    if (c.m_options.hex)
        line += " " + hexText(packet.data(), packet.size());
    c.log(line);

    const Command* cmd = findCommand(group, sub);
    if (cmd == nullptr) {
        // Unknown requests still get an answer: a short group is answered as group plus one, like
        // the known ones, and any other with its own group and sub-command in 11 bytes, just
        // enough for the code and the sum.
        emit(reply(shortForm ? group + 1 : group, sub, shortForm ? 9 : 11, -1035, shortForm), group, sub, out);
        return;
    }
    Bytes r = reply(cmd->replyGroup, cmd->replySub, cmd->replyLength, cmd->code, shortForm);
    const size_t codeAt = shortForm ? 6 : 8;
    // The fixed offsets read below rely on this length check, so a new table row needs its true
    // request length, or 0 and a handler that checks for itself.
    if (!sumOk || (cmd->requestLength != 0 && packet.size() != static_cast<size_t>(cmd->requestLength))) {
        // A damaged or malformed request changes nothing.
        put16(r, codeAt, static_cast<uint16_t>(-1035));
        emit(std::move(r), group, sub, out);
        return;
    }
    auto setCode = [&](int16_t code) { put16(r, codeAt, static_cast<uint16_t>(code)); };
    std::vector<std::pair<Bytes, std::pair<int, int>>> followUps; // packets after the reply
    Bytes rawAfter;                                                // raw bytes after the reply
    int followDelayMs = 0;                                         // a pause before the follow-up packets
    bool startDownload = false;

    {
        // The lock covers just this block. emit, takeCut and finishDownload lock the same mutex,
        // so calling one of them in here would hang the session.
        std::lock_guard<std::mutex> lock(c.m_mutex);
        auto now = std::chrono::steady_clock::now();
        // Shared by 13/5 and 15/1, so either request takes the next --state-seq entry; when the
        // list is used up, the last state stays. With "2,4" and a long job time the answers are 2,
        // 4 and then 55. A 2 with a job time of 0 is reported as 4 at once, since its end has
        // already come.
        auto reportState = [&](size_t at) {
            if (c.m_seqNext < c.m_options.stateSeq.size()) {
                const auto& next = c.m_options.stateSeq[c.m_seqNext++];
                c.m_state = next.first;
                c.m_detail = next.second;
                if (c.m_state == 2)
                    c.m_runEnd = now + std::chrono::milliseconds(c.m_options.jobMs);
            }
            uint32_t s = c.currentStateLocked();
            put32(r, at, s);
            if (s == 4 || s == 5)
                c.m_state = 55; // the end of a run is reported once
        };
        switch (group) {
        case 1: {
            size_t n = 0;
            while (n < 19 && packet[8 + n] != 0)
                ++n;
            m_rawName.assign(reinterpret_cast<const char*>(&packet[8]), n);
            const int kind = u16(packet, 6);
            // Kinds 1, 2 and 4 mark firmware. Any other value is treated as an ordinary file and
            // recorded as 0.
            m_rawKind = kind == 1 || kind == 2 || kind == 4 ? kind : 0;
            bool known = m_rawKind != 0; // firmware takes no place in the store
            for (const Controller::File& f : c.m_files)
                known = known || f.name == m_rawName;
            // A full store refuses new names only; sending an existing name again overwrites that
            // file and needs no place.
            if (!known && c.m_files.size() >= kMaxFiles) {
                setCode(-1001);
            } else {
                // The announced length at offset 28 decides how many of the following bytes are
                // file content rather than packets.
                m_rawLeft = u32(packet, 28);
                startDownload = true;
            }
            break;
        }
        case 3:
            // Repeats the end reply of the latest finished download, whichever connection it came
            // from. Before the first one, the table's default with code 0 goes out.
            if (!c.m_lastEnd.empty())
                r = c.m_lastEnd;
            break;
        case 19:
            if (c.m_options.haveVersions) {
                const Options& o = c.m_options;
                uint32_t d = o.deviceNumber;
                // The number goes out as pairs of decimal digits, one byte each: 12345678 becomes
                // 12, 34, 56 and 78.
                r[8] = static_cast<uint8_t>(d / 1000000);
                r[9] = static_cast<uint8_t>(d / 10000 % 100);
                r[10] = static_cast<uint8_t>(d / 100 % 100);
                r[11] = static_cast<uint8_t>(d % 100);
                auto text = [&](size_t at, size_t width, const std::string& t) {
                    // At most width - 1 bytes are copied into the zeroed reply, so a long text is
                    // cut and still ends in a zero. The four fields fill offsets 12 to 67, right
                    // up to the panel version at 68.
                    std::memcpy(&r[at], t.data(), std::min(t.size(), width - 1));
                };
                text(12, 12, o.firmwareVersion);
                text(24, 16, o.fpgaVersion);
                text(40, 12, o.thirdVersion);
                text(52, 16, o.programmeTime);
                put32(r, 68, static_cast<uint32_t>(o.panelVersion));
            } else {
                r[8] = 90; // device number 90140000: the generic own controller
                r[9] = 14;
            }
            break;
        case 11:
            switch (sub) {
            case 1:
                // The reply carries only the count; the 72-byte records follow it as raw bytes
                // without packet framing.
                put32(r, 20, static_cast<uint32_t>(c.m_files.size()));
                for (size_t i = 0; i < c.m_files.size(); ++i) {
                    if (!c.m_files[i].record.empty()) {
                        rawAfter.insert(rawAfter.end(), c.m_files[i].record.begin(), c.m_files[i].record.end());
                        continue;
                    }
                    Bytes rec(kRecordSize, 0);
                    std::memcpy(rec.data(), c.m_files[i].name.data(), std::min<size_t>(c.m_files[i].name.size(), 19));
                    // The position is sent as the index because fileIndexLocked uses the same
                    // number for files without a record; the two must stay in step for start and
                    // delete requests to work.
                    put32(rec, 20, static_cast<uint32_t>(i));
                    put32(rec, 24, static_cast<uint32_t>(c.m_files[i].data.size()));
                    rawAfter.insert(rawAfter.end(), rec.begin(), rec.end());
                }
                break;
            case 2: {
                uint32_t s = c.currentStateLocked();
                // A job in state 2 or 3 blocks a new start, and that test comes before the one for
                // the file. The state is taken through currentStateLocked, so a job whose time has
                // run out no longer blocks.
                if (s == 2 || s == 3)
                    setCode(-1016);
                else if (c.findFileLocked(u32(packet, 8)) < 0)
                    setCode(-1017);
                else {
                    c.m_state = 2;
                    c.m_runEnd = now + std::chrono::milliseconds(c.m_options.jobMs);
                }
                break;
            }
            case 3: {
                std::vector<Controller::File> kept;
                for (size_t i = 0; i < c.m_files.size(); ++i) {
                    const uint32_t index = c.fileIndexLocked(i);
                    // Flag byte n after the head belongs to index n, and 1 deletes. An index of 99
                    // or more has no flag and is kept; testing that first keeps the read inside
                    // the 108-byte packet.
                    if (index >= 99 || packet[8 + index] != 1)
                        kept.push_back(std::move(c.m_files[i]));
                }
                c.m_files = std::move(kept);
                // The table's reply goes out first; this second packet with code 160 reports
                // completion after --final-ms.
                Bytes done = reply(11, 3, 211, 160, false);
                followUps.push_back({done, {11, 3}});
                followDelayMs = c.m_options.finalMs;
                break;
            }
            case 4:
                c.m_files.clear();
                followUps.push_back({reply(11, 4, 25, 170, false), {11, 4}});
                followDelayMs = c.m_options.finalMs;
                break;
            case 5:
                if (c.m_options.haveErrorFile) {
                    // With an error file configured, the default -1039 gives way to 290, the size
                    // goes to offset 32 and the content follows unframed.
                    setCode(290);
                    put32(r, 32, static_cast<uint32_t>(c.m_options.errorFile.size()));
                    rawAfter = c.m_options.errorFile;
                }
                break;
            case 6:
                if (c.findFileLocked(u32(packet, 8)) < 0)
                    setCode(-1029);
                break;
            default:
                break;
            }
            break;
        case 12:
            if (sub % 2 == 1) {
                // A write is stored under the number of the read that returns it, so 12/1 fills
                // block 2. Head and sum are stripped, which puts packet offset 8 at block offset
                // 0. The nine-byte minimum enforced by feed keeps this range valid.
                c.m_blocks[sub + 1] = Bytes(packet.begin() + 8, packet.end() - 1);
            } else if (auto it = c.m_blocks.find(sub); it != c.m_blocks.end()) {
                const Bytes& w = it->second; // the last write from its offset 8
                // Twelve bytes before the data and the sum byte after it are not available: a
                // 49-byte reply has room for 36.
                size_t room = r.size() - 13;
                // A block of fewer than 40 bytes does not reach these fields and takes the plain
                // copy at the end of the chain instead.
                if (sub >= 2 && sub <= 8 && w.size() >= 40) {
                    // Motor reads: the write's fields from its offset 48.
                    std::memcpy(&r[12], w.data() + 40, std::min(room, w.size() - 40));
                } else if (sub == 14 && w.size() >= 20) {
                    // Head read: head code, min interval and interval of the
                    // write (offsets 16, 20, 24) at 12, 16 and 20.
                    std::memcpy(&r[12], w.data() + 8, 2);
                    std::memcpy(&r[16], w.data() + 12, 8);
                } else {
                    std::memcpy(&r[12], w.data(), std::min(room, w.size()));
                }
            }
            break;
        case 13:
            switch (sub) {
            // Switches are filed under the even number of the reading request, so the write 13/1
            // and the read 13/2 meet at key 2.
            case 1: c.m_switches[2] = u32(packet, 8); put32(r, 12, c.m_switches[2]); break;
            case 2: put32(r, 12, c.m_switches[2]); break;
            case 3: c.m_door = u32(packet, 8); put32(r, 12, c.m_door); break;
            case 4: put16(r, 10, c.m_laserEnabled ? 1 : 0); put32(r, 12, c.m_door); break;
            case 5: reportState(12); break;
            case 8:
                // Resets switches, door and laser flag. Stored files, parameter blocks and the run
                // state stay as they are.
                c.m_switches.clear();
                c.m_laserEnabled = true;
                c.m_door = 0;
                break;
            case 13: put16(r, 10, u16(packet, 8) == 255 ? 0 : 255); break;
            case 7:
                if (c.m_options.haveSelfCheck) {
                    // The first reply changes to 410 and the result follows in a second 13/7
                    // packet. The delay is at least 1 ms because a delay of 0 would queue no pause
                    // at all.
                    setCode(410);
                    Bytes result = reply(13, 7, 13, static_cast<int16_t>(c.m_options.selfCheckCode), false);
                    put16(result, 10, static_cast<uint16_t>(c.m_options.selfCheckDetail));
                    followUps.push_back({result, {13, 7}});
                    followDelayMs = std::max(c.m_options.selfCheckMs, 1);
                }
                break;
            case 9: case 11: case 15: case 17: case 19: case 21: case 23:
                // The same pairing as for 13/1: the odd request writes the key that the next even
                // one reads.
                c.m_switches[sub + 1] = u16(packet, 8);
                put16(r, 10, u16(packet, 8));
                break;
            case 10: case 12: case 16: case 18: case 20: case 22: case 24:
                put16(r, 10, static_cast<uint16_t>(c.m_switches[sub]));
                break;
            default:
                break;
            }
            break;
        case 14:
            switch (sub) {
            case 1:
                // The request carries no wanted value. Each one flips the flag and the reply tells
                // the new setting.
                c.m_laserEnabled = !c.m_laserEnabled;
                put16(r, 10, c.m_laserEnabled ? 1 : 0);
                break;
            case 2:
                if (const uint32_t st = c.currentStateLocked();
                    st == 2 || st == 8 || st == 41 || st == 49 || st == 50) {
                    // The time left is saved so that 14/3 can carry on: a 1000 ms job paused after
                    // 400 ms runs another 600 ms once resumed. A job whose time is already over
                    // reads as 4 and cannot be paused.
                    c.m_pausedLeft = std::chrono::duration_cast<std::chrono::milliseconds>(c.m_runEnd - now);
                    c.m_state = 3;
                } else {
                    setCode(-1029);
                }
                break;
            case 3:
                if (const uint32_t st = c.currentStateLocked(); st == 3 || st == 43) {
                    c.m_runEnd = now + c.m_pausedLeft;
                    c.m_state = 2;
                } else {
                    setCode(-1029);
                }
                break;
            case 4:
                // Accepted in any state. The next state report shows 5 and later ones 55.
                c.m_state = 5;
                break;
            case 9:
                // Without configured words, each position gets its own value, 0x5A000000 plus its
                // number, so a client mixing up the order can be noticed.
                for (uint32_t i = 0; i < 20; ++i)
                    put32(r, 12 + 4 * i, c.m_options.firmwareWords.size() == 20 ? c.m_options.firmwareWords[i]
                                                                                  : 0x5A000000u + i);
                break;
            default:
                break;
            }
            break;
        case 15:
            switch (sub) {
            case 1:
                // Must run before the detail is written, as it may take a new detail from the
                // --state-seq list.
                reportState(12);
                put16(r, 10, c.m_detail);
                break;
            case 2: {
                std::string text = "armsim system log: " + std::to_string(c.m_files.size()) + " stored files\r\n";
                Bytes body = c.m_options.haveLog ? c.m_options.log : Bytes(text.begin(), text.end());
                // The log comes in three steps: the table's reply with 280, after --log-ms this
                // header with the body size at offset 12, then the body as raw bytes.
                Bytes head = reply(15, 2, 17, 240, false);
                put32(head, 12, static_cast<uint32_t>(body.size()));
                followUps.push_back({head, {15, 2}});
                followDelayMs = c.m_options.logMs;
                rawAfter = std::move(body);
                break;
            }
            case 3:
                // Request 15/3 restarts the transfer and announces the total; each 15/5 then
                // fetches the next piece. The position belongs to the session, so connections do
                // not disturb each other.
                m_curveSent = 0;
                put32(r, 12, c.m_options.haveCurve ? static_cast<uint32_t>(c.m_options.curve.size()) : kCurveBytes);
                break;
            case 5: {
                const uint32_t total =
                    c.m_options.haveCurve ? static_cast<uint32_t>(c.m_options.curve.size()) : kCurveBytes;
                // The inner minimum keeps the unsigned subtraction from wrapping, so chunks sink
                // to 0 at the end: 1000 bytes at 512 each give 512, 488 and 0. The clamp repeats
                // the limit of the option parser so that the data fits the 525-byte reply however
                // the Options were filled.
                uint32_t chunk = std::min<uint32_t>(static_cast<uint32_t>(std::clamp(c.m_options.curveChunk, 1, 512)),
                                                    total - std::min(m_curveSent, total));
                put32(r, 8, chunk);
                for (uint32_t i = 0; i < chunk; ++i)
                    r[12 + i] = c.m_options.haveCurve ? c.m_options.curve[m_curveSent + i]
                                                      : static_cast<uint8_t>((m_curveSent + i) * 7);
                m_curveSent += chunk;
                break;
            }
            default:
                break;
            }
            break;
        default:
            break;
        }
    }

    const int sent = emit(std::move(r), group, sub, out);
    // Only framed follow-ups are delayed; raw bytes without one go out right behind the reply.
    if (followDelayMs > 0 && !followUps.empty() && !m_closed)
        out.push_back({Action::Sleep, {}, followDelayMs});
    // Each follow-up asks for a fault of its own, so a fault with count=1 spent on the first reply
    // leaves these untouched.
    for (auto& f : followUps) {
        if (m_closed)
            return;
        // The log body follows its header packet, the records follow the list reply.
        emit(std::move(f.first), f.second.first, f.second.second, out);
    }
    // Raw bytes pass by emit and take no faults. They are sent even when the reply before them was
    // dropped, as long as the session is open.
    if (!rawAfter.empty() && !m_closed)
        out.push_back({Action::Send, std::move(rawAfter), 0});
    // A create answered with another code (a code fault) starts no stream;
    // one whose answer was lost does.
    if (startDownload && !m_closed && (sent == cmd->code || sent == kNotSent)) {
        // From here on feed treats incoming bytes as file content until m_rawLeft reaches 0.
        m_inRaw = true;
        m_raw.clear();
        // Room for the whole file at once (up to 256 MB; a larger one grows).
        m_raw.reserve(std::min<size_t>(m_rawLeft, size_t{256} << 20));
        m_rawLength = static_cast<uint32_t>(m_rawLeft);
        m_cutAfter = c.takeCut();
        {
            std::lock_guard<std::mutex> lock(c.m_mutex);
            // The counter belongs to the Controller, so stream numbers, and the stored file names
            // made from them, do not repeat across connections.
            m_stream = ++c.m_streams;
        }
        // An empty file has no bytes that would lead feed to finish it, so it is completed here.
        if (m_rawLeft == 0)
            finishDownload(out);
    }
}

// Accepts the stream in pieces of any size: a packet may arrive split, and one buffer may hold
// several packets or a request together with the start of its file. Partial input waits in m_in or
// m_raw for the next call. Once the session is closed, the rest of the buffer is ignored.
std::vector<Action> Session::feed(const uint8_t* data, size_t length)
{
    std::vector<Action> out;
    size_t pos = 0;
    while (pos < length && !m_closed) {
        if (m_inRaw) {
            size_t take = std::min(m_rawLeft, length - pos);
            bool cut = false;
            if (m_cutAfter >= 0 && static_cast<size_t>(m_cutAfter) < m_rawLength &&
                m_raw.size() + take >= static_cast<size_t>(m_cutAfter)) {
                // Stops exactly at the configured byte: with a cut at 100, 80 bytes held and 50
                // arriving, 20 are taken. A cut at or beyond the announced length does not
                // trigger.
                take = static_cast<size_t>(m_cutAfter) - std::min(m_raw.size(), static_cast<size_t>(m_cutAfter));
                cut = true;
            }
            m_raw.insert(m_raw.end(), data + pos, data + pos + take);
            m_rawLeft -= take;
            pos += take;
            // m_inRaw stays set, so end later logs this download as incomplete.
            if (cut) {
                m_controller.log("fault cut");
                out.push_back({Action::Close, {}, 0});
                m_closed = true;
                break;
            }
            if (m_rawLeft == 0)
                finishDownload(out);
            continue;
        }
        // Collect one packet: the head first, then as much as its length says.
        size_t need = m_in.size() < 6 ? 6 : u16(m_in, 4);
        // First only the 6 head bytes are wanted, since the length field ends there, then the rest
        // of the packet. Taking no more than that leaves following file content for the raw
        // branch.
        size_t take = std::min(need - m_in.size(), length - pos);
        m_in.insert(m_in.end(), data + pos, data + pos + take);
        pos += take;
        // The first step stops at exactly 6 bytes, so the head is examined before the length is
        // trusted. The minimum of 7 or 9 leaves room for a sub-command, where there is one, and
        // the sum byte.
        if (m_in.size() == 6) {
            size_t len = u16(m_in, 4);
            size_t minimum = isShortGroup(u16(m_in, 2)) ? 7 : 9;
            if (m_in[0] != 0xAA || m_in[1] != 0x55 || len < minimum || len > kMaxPacket) {
                // There is no way to find the next packet start in a broken stream, so the
                // connection is closed. The number logged is the head plus the unread rest of this
                // buffer.
                m_controller.log("junk " + std::to_string(m_in.size() + (length - pos)));
                out.push_back({Action::Close, {}, 0});
                m_closed = true;
                break;
            }
        }
        if (m_in.size() >= 6 && m_in.size() == u16(m_in, 4)) {
            Bytes packet;
            // Swapping empties m_in before the packet is handled, so the next byte starts a new
            // packet or, after an accepted upload, the file.
            packet.swap(m_in);
            handlePacket(packet, out);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

Server::Server(const Options& options, Controller::Log log) : m_options(options), m_controller(options, std::move(log)) {}

// Joins the threads that use this object before its members go away.
Server::~Server()
{
    stop();
}

// Binds before the accept thread exists, so socket errors reach the caller and the port is known
// when this returns.
bool Server::start(std::string& error)
{
    if (!listen(error))
        return false;
    startAccepting();
    return true;
}

void Server::startAccepting()
{
    // The thread keeps a pointer to this Server, which must stay in place until stop has joined
    // it.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

bool Server::listen(std::string& error)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    // Lets a new run take the same port while old connections are still in TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(m_options.port));
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0) {
        // The message is built before the socket is closed, because close may overwrite errno.
        error = std::string("bind: ") + std::strerror(errno);
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads back the bound address, which is the only way to learn the port when 0 was asked for.
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    return true;
}

// The order matters: the accept thread is joined first so that no new session thread can appear,
// then the sessions, and the listening socket is closed when nobody polls it any more. A second
// call finds nothing left to do. Sessions notice the flag between polls, so a long pause from a
// fault or option delays the return.
void Server::stop()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        threads.swap(m_threads);
    }
    for (std::thread& t : threads)
        t.join();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
}

void Server::acceptLoop()
{
    while (!m_stop) {
        // The 50 ms timeout bounds how long a stop request goes unseen while no client connects.
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The connection is already accepted at this point, so a refused client sees it open and
        // then close.
        if (!m_controller.acceptConnection()) {
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        // Finished threads stay in the list until stop joins them; the thread takes over fd and
        // closes it.
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

// Repeats partial sends until all bytes are out. MSG_NOSIGNAL turns a vanished peer into an error
// return, where SIGPIPE would by default end the whole process.
static bool sendAll(int fd, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Runs one connection from start to end on its own thread and owns fd. It feeds received data to
// the Session and carries out the actions it returns.
void Server::serve(int fd)
{
    const int connection = m_controller.nextConnection();
    m_controller.log("open " + std::to_string(connection));
    Session session(m_controller);
    uint8_t buf[65536];
    while (!m_stop && !session.closed()) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            break;
        // Covers both the timeout and an interrupted poll; the loop condition then looks at m_stop
        // again.
        if (ready <= 0)
            continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the peer has closed its side, a negative value an error; both end the
        // session.
        if (n <= 0)
            break;
        bool open = true;
        // Actions run strictly in order, so a Sleep holds back everything behind it on this
        // connection, reading included, while other connections go on in their own threads.
        // Packets queued before a Close are still sent.
        for (const Action& a : session.feed(buf, static_cast<size_t>(n))) {
            if (a.kind == Action::Sleep)
                std::this_thread::sleep_for(std::chrono::milliseconds(a.ms));
            else if (a.kind == Action::Close)
                open = false;
            else if (open && !sendAll(fd, a.bytes))
                open = false;
            if (!open)
                break;
        }
        if (!open)
            break;
    }
    ::close(fd);
    // Logs an unfinished download before the close line, so both stand between the open and close
    // entries of the connection.
    session.end();
    m_controller.log("close " + std::to_string(connection));
}

} // namespace armsim
