/*
 * Builds and checks two line-based text formats, job files and update files, and computes the CRC
 * that closes both. The writing side appends numbers and the END line to strings; the reading side
 * walks a byte view line by line and compares the END line with what it has seen so far. Each job
 * line between header and END is measured against one table of call names and argument kinds. No
 * state is kept between calls, so a caller building a job carries the running CRC and line count
 * itself and passes them back in.
 */
#include "rdcam/job_format.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace rdcam {

namespace {

// The names and kinds must agree with those the RD_w and RD_Exw functions pass to jobCall. A call
// missing here could still be written into a job, but checkJobFile would then refuse the whole
// job.
constexpr JobCall JOB_CALLS[] = {
    {"wSetRefPointMode", "i"},      {"wSetAbsProcess", ""},        {"wStrtProcess", ""},
    {"wSetFeedRepeat", "id"},       {"wSetProcessTopLeft", "dd"},  {"wSetProcessBottomRight", "dd"},
    {"wPListVel", "id"},            {"wPListMinP", "iid"},         {"wPListMaxP", "iid"},
    {"wPListColor", "ii"},          {"wPListMaxLayer", "i"},       {"wArrayStrt", "i"},
    {"wArrayMinPoint", "dd"},       {"wArrayMaxPoint", "dd"},      {"wSetWorkMode", "i"},
    {"wSetLayerNum", "i"},          {"wSetLayerDevice", "i"},      {"wLaserOn", "d"},
    {"wLaserOff", "d"},             {"wLaserOn2", "d"},            {"wLaserOff2", "d"},
    {"wEnLaserTube", "ii"},         {"wSetLayerBlower", "i"},      {"ExwSetMinPower", "ddi"},
    {"ExwSetMaxPower", "ddi"},      {"wArrayEnd", ""},             {"wMoveTo", "dd"},
    {"wMoveTo_Short", "dd"},        {"wLineTo", "dd"},             {"ExwSetImdPower", "ddi"},
    {"ExwSetEndPower", "ddi"},      {"wSetAxisVel", "d"},          {"wAxisMove", "iddi"},
    {"wSetForceEngVel", "d"},       {"wAddDelay", "i"},            {"wEnExIO", "iiii"},
};

bool isHexLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A decimal integer field (optional '-').
bool parseInt(std::string_view s, long long& v)
{
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    // from_chars takes no leading space or '+', and reports a number too large for long long
    // through ec. Comparing p with end refuses trailing text: "12x" reads 12 but stops one
    // character short.
    auto [p, ec] = std::from_chars(s.data(), end, v);
    return ec == std::errc() && p == end;
}

bool parseDouble(std::string_view s, double& v)
{
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // from_chars also reads "inf" and "nan" as doubles, so finiteness has to be tested separately.
    return ec == std::errc() && p == end && std::isfinite(v);
}

bool parseCrc(std::string_view s, uint32_t& crc)
{
    // Leading zeros are required: jobEndLine writes eight digits whatever the value.
    if (s.size() != 8)
        return false;
    crc = 0;
    for (char c : s) {
        if (!isHexLower(c))
            return false;
        // Each digit shifts the earlier ones up by four bits: "0000001f" gives 1, then 1 * 16 + 15
        // = 31.
        crc = crc * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
}

// Splits a line at single spaces into at most `max` fields; the count, or
// max + 1 when there are more.
size_t splitFields(std::string_view line, std::string_view* fields, size_t max)
{
    size_t n = 0;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        // Tested before storing, so a line with too many fields cannot write past the caller's
        // array.
        if (n == max)
            return max + 1;
        // Two spaces in a row, or one at the end of the line, give an empty field. The number
        // parsers refuse it, or the field count no longer fits. An empty line still gives one
        // empty field, so fields[0] is set on return.
        fields[n++] = line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        if (space == std::string_view::npos)
            return n;
        start = space + 1;
    }
}

constexpr size_t MAX_FIELDS = 6;

bool checkCallLine(std::string_view line, std::string* error)
{
    std::string_view fields[MAX_FIELDS];
    const size_t n = splitFields(line, fields, MAX_FIELDS);
    const JobCall* call = findJobCall(fields[0]);
    if (call == nullptr) {
        if (error != nullptr)
            *error = "unknown call \"" + std::string(fields[0]) + "\"";
        return false;
    }
    const size_t count = std::strlen(call->args);
    // The name is a field too: wMoveTo has the kinds "dd" and needs three fields. The longest
    // entry, wEnExIO, needs five, so splitFields' overflow answer of 7 matches no call.
    if (n != count + 1) {
        if (error != nullptr)
            *error = std::string(call->name) + " takes " + std::to_string(count) + " argument(s)";
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        long long v = 0;
        double d = 0;
        const bool ok = call->args[i] == 'i' ? parseInt(fields[i + 1], v) : parseDouble(fields[i + 1], d);
        if (!ok) {
            if (error != nullptr)
                *error = std::string(call->name) + ": bad argument \"" + std::string(fields[i + 1]) + "\"";
            return false;
        }
    }
    return true;
}

void fail(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

} // namespace

uint32_t crc32Of(const void* bytes, size_t length, uint32_t crc)
{
    const auto* p = static_cast<const Bytef*>(bytes);
    uLong c = crc;
    // zlib takes at most a uInt of bytes per call.
    while (length > 0) {
        // Pieces of 1 GiB fit a uInt. Feeding each result into the next call gives the same CRC as
        // one pass over all the bytes, and a length of 0 returns crc unchanged.
        const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        c = ::crc32(c, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(c);
}

void appendDouble(std::string& out, double value)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308.
    char buffer[32];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        p = buffer;
    out.append(buffer, p);
}

void appendInt(std::string& out, long long value)
{
    char buffer[24];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        p = buffer;
    out.append(buffer, p);
}

const JobCall* findJobCall(std::string_view name)
{
    for (const JobCall& call : JOB_CALLS) {
        if (name == call.name)
            return &call;
    }
    return nullptr;
}

std::string jobEndLine(long long lines, uint32_t crc)
{
    static const char HEX[] = "0123456789abcdef";
    std::string line = "END ";
    appendInt(line, lines);
    line += ' ';
    // Takes the highest four bits first, so 0x1f becomes "0000001f".
    for (int shift = 28; shift >= 0; shift -= 4)
        line += HEX[(crc >> shift) & 0xF];
    line += '\n';
    return line;
}

bool checkJobFile(std::string_view bytes, std::vector<std::string>* lines, std::string* error)
{
    if (lines != nullptr)
        lines->clear();
    // substr clamps to the end, so input shorter than the header compares unequal instead of
    // throwing.
    if (bytes.substr(0, JOB_FILE_HEADER.size()) != JOB_FILE_HEADER) {
        fail(error, "not a job file (no \"RDJOB 1\" line)");
        return false;
    }
    size_t pos = JOB_FILE_HEADER.size();
    long long count = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            fail(error, "line " + std::to_string(count + 2) + " has no line end");
            return false;
        }
        const std::string_view line = bytes.substr(pos, end - pos);
        if (line.substr(0, 4) == "END ") {
            std::string_view fields[3];
            long long n = 0;
            uint32_t crc = 0;
            if (splitFields(line, fields, 3) != 3 || !parseInt(fields[1], n) || !parseCrc(fields[2], crc)) {
                fail(error, "malformed END line");
                return false;
            }
            if (n != count) {
                fail(error, "END counts " + std::to_string(n) + " call lines, the file holds " + std::to_string(count));
                return false;
            }
            // pos is still the start of the END line, so the CRC covers the header and every call
            // line but not the END line itself.
            if (crc != crc32Of(bytes.data(), pos)) {
                fail(error, "CRC mismatch");
                return false;
            }
            if (end + 1 != bytes.size()) {
                fail(error, "bytes after the END line");
                return false;
            }
            return true;
        }
        std::string why;
        if (!checkCallLine(line, &why)) {
            fail(error, "line " + std::to_string(count + 2) + ": " + why);
            return false;
        }
        // Lines are added as they pass, so after a later failure the vector holds the ones before
        // it; use it only when the result is true.
        if (lines != nullptr)
            lines->emplace_back(line);
        ++count;
        pos = end + 1;
    }
    fail(error, "no END line");
    return false;
}

bool endsWithValidJobEnd(std::string_view bytes)
{
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    // Skips the final line end to find the one before it. For a lone "\n" the position wraps round
    // to npos, the search finds that same line end, and the empty rest is not an END line.
    const size_t start = bytes.rfind('\n', bytes.size() - 2);
    const size_t lineStart = start == std::string_view::npos ? 0 : start + 1;
    if (bytes.substr(lineStart, 4) != "END ")
        return false;
    return checkJobFile(bytes, nullptr, nullptr);
}

bool checkUpdateFile(std::string_view bytes, std::string* version, std::string* error)
{
    if (bytes.substr(0, UPDATE_FILE_HEADER.size()) != UPDATE_FILE_HEADER) {
        fail(error, "not an update file (no \"RDUPD 1\" line)");
        return false;
    }
    size_t pos = UPDATE_FILE_HEADER.size();
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos || bytes.substr(pos, 8) != "version ") {
        fail(error, "no version line");
        return false;
    }
    // The "version " test has shown that eight characters without a line end follow pos, so end -
    // pos - 8 cannot wrap. The text may be empty.
    const std::string_view text = bytes.substr(pos + 8, end - pos - 8);
    pos = end + 1;
    while (pos < bytes.size()) {
        end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            fail(error, "a line has no line end");
            return false;
        }
        const std::string_view line = bytes.substr(pos, end - pos);
        if (line.substr(0, 4) == "END ") {
            uint32_t crc = 0;
            if (!parseCrc(line.substr(4), crc)) {
                fail(error, "malformed END line");
                return false;
            }
            if (crc != crc32Of(bytes.data(), pos)) {
                fail(error, "CRC mismatch");
                return false;
            }
            if (end + 1 != bytes.size()) {
                fail(error, "bytes after the END line");
                return false;
            }
            // Handed out only after the CRC and the end of the file have been checked, so a
            // refused file leaves the caller's string alone.
            if (version != nullptr)
                *version = std::string(text);
            return true;
        }
        pos = end + 1;
    }
    fail(error, "no END line");
    return false;
}

} // namespace rdcam
