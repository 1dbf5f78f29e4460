/*
 * Holds the state of a simulated RD controller and keeps it in a text file between runs. One Core
 * object carries the state, the job being written and the call counts, failure plans and delays;
 * the functions here that change the state do so under its mutex. ensureLoaded reads the file on
 * first use, editVirtualController applies a change and saves it or rolls it back, and serialise
 * and deserialise must agree line by line. A file that cannot be read marks the state damaged,
 * which blocks later saves and edits until a reload or reset. The remaining functions set up
 * conditions for callers, such as failures, delays and logging.
 */
#include "rdcam/virtual_controller.h"

#include "platform/atomic_file.h"
#include "platform/local_time.h"
#include "platform/path_map.h"
#include "rdcam/controller_core.h"
#include "rdcam/job_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace rdcam {

namespace {

// Every function of the library, by name; a call's slot is its position.
const char* const CALL_NAMES[] = {
    "RD_Open", "RD_Close", "RD_GetMachineStauts", "RD_GetTotalDocNum", "RD_GetDocumentName",
    "RD_GetDocumentTime", "RD_DeleteDocument", "RD_StrtSelDocument", "RD_PauseProcess", "RD_RestoreProcess",
    "RD_StopProcess", "RD_HomeXY", "RD_HomeZ", "RD_HomeU", "RD_SetEngVel", "RD_KeyDown", "RD_KeyUp",
    "RD_AxisMove", "RD_GetAxisPos", "RD_ExSetMinPower", "RD_ExSetMaxPower", "RD_IsValidUFile", "RD_StrtWFile",
    "RD_wSetFileEnd", "RD_StrtDownFile", "RD_WritePort", "RD_wSetRefPointMode", "RD_wSetAbsProcess",
    "RD_wStrtProcess", "RD_wSetFeedRepeat", "RD_wSetProcessTopLeft", "RD_wSetProcessBottomRight", "RD_wPListVel",
    "RD_wPListMinP", "RD_wPListMaxP", "RD_wPListColor", "RD_wPListMaxLayer", "RD_wArrayStrt", "RD_wArrayMinPoint",
    "RD_wArrayMaxPoint", "RD_wSetWorkMode", "RD_wSetLayerNum", "RD_wSetLayerDevice", "RD_wLaserOn", "RD_wLaserOff",
    "RD_wLaserOn2", "RD_wLaserOff2", "RD_wEnLaserTube", "RD_wSetLayerBlower", "RD_ExwSetMinPower",
    "RD_ExwSetMaxPower", "RD_wArrayEnd", "RD_wMoveTo", "RD_wMoveTo_Short", "RD_wLineTo", "RD_ExwSetImdPower",
    "RD_ExwSetEndPower", "RD_wSetAxisVel", "RD_wAxisMove", "RD_wSetForceEngVel", "RD_wAddDelay", "RD_wEnExIO",
    "RD_UploadVendorPara", "RD_UploadUserPara", "RD_GetMachinePara", "RD_SetMachinePara", "RD_DownloadVendorPara",
    "RD_DownloadUserPara", "RD_UpdateParam", "RD_GetTotalOpenTime", "RD_GetTotalWorkTime",
    "RD_GetTotalLaserWorkTime", "RD_GetTotalWorkNum", "RD_GetTotalWorkLength", "RD_GetPreWorkTime",
    "RD_GetManiboardVer", "RD_SetTotalOpenTime", "RD_SetTotalWorkTime", "RD_SetTotalLaserWorkTime",
    "RD_SetTotalWorkNum", "RD_SetPreWorkTime", "RD_ZeroTotalWorkLength", "RD_IsValidUPDFile", "RD_Upgrade",
};
// Sizes the counts, plans and delays vectors, so a name added to the table gets its slot in each
// of them without further changes.
constexpr int CALL_COUNT = static_cast<int>(sizeof CALL_NAMES / sizeof CALL_NAMES[0]);

// Builds the default parameter set by id. The axis loop and the three tables share no id, so the
// order in which they are filled does not matter. Speeds given per minute are stored per second:
// 20000 mm/min becomes 333.333.
std::map<int, double> makeFreshParameters()
{
    std::map<int, double> p;
    // Motor axes X, Y, Z, U: direction and limit polarity negative, S pulse
    // off (motor type 1), 72 mm per 6400 pulses, 600 mm range, 8000 mm/min,
    // 900 mm/min start and key speeds, 8000 and 20000 mm/s^2, limit switches
    // on, reset on, origin at 2 mm, key direction normal, key acceleration
    // 3000, PWM edge off, no reset at open.
    for (int axis = 0; axis < 4; ++axis) {
        // Each axis has a block of 256 ids of which the first 16 are filled: axis 0 takes 0 to 15,
        // axis 1 takes 256 to 271, axis 3 takes 768 to 783.
        const int b = axis * 256;
        // The position in this array is the id's offset within the axis block, so entries cannot
        // be reordered. 11.25 is the pulse length in micrometres: 72 mm / 6400 = 0.01125 mm.
        const double values[16] = {0, 0, 0, 11.25, 600, 8000.0 / 60.0, 15, 8000,
                                   20000, 1, 1, 2, 0, 15, 3000, 0};
        for (int i = 0; i < 16; ++i)
            p[b + i] = values[i];
        // One further value per axis lies outside the axis blocks, at ids 4865 to 4868, which puts
        // it in the user block.
        p[4865 + axis] = 0;
    }
    // Laser: glass tube, enabled, 90 % limit, 5 kHz, 1 % pre-ignition pulse,
    // low signal level, both water protections on.
    const std::pair<int, double> laser[] = {
        {1024, 1}, {1025, 0}, {1026, 0}, {1027, 1}, {1028, 1}, {1029, 1}, {1030, 1}, {1031, 90}, {1032, 90},
        {1033, 5}, {1034, 5}, {1035, 0}, {1036, 0}, {1037, 1}, {1038, 1}, {1039, 0}, {1040, 0}, {1041, 1},
        {1042, 1}, {1043, 0}, {1284, 0}, {1285, 0}};
    // Other settings: 750 ms broken delay, no feed delays, return to the
    // absolute origin, no reverse distances.
    const std::pair<int, double> others[] = {{1283, 750}, {1286, 0}, {4608, 0}, {4609, 0}, {4610, 0},
                                             {4611, 0},   {5377, 1}, {5379, 0}, {5380, 0}};
    // Motion: idle 20000 mm/min and 2000 mm/s^2, cut start 400 mm/min,
    // accelerations 400 and 3000, factors 100 %, engraving start speeds
    // 500 mm/min, engraving accelerations 10000 and 5000, line shift
    // 9000 mm/min, home 5000 mm/min.
    const std::pair<int, double> motion[] = {
        {4096, 333.333}, {4097, 2000}, {4098, 0}, {4099, 6.667},  {4100, 400},    {4101, 3000},
        {4103, 0},       {4104, 100},  {4105, 100}, {4106, 100},  {4352, 8.333},  {4353, 8.333},
        {4354, 10000},   {4355, 5000}, {4356, 150}, {4864, 5000.0 / 60.0}};
    for (const auto& e : laser)
        p[e.first] = e.second;
    for (const auto& e : others)
        p[e.first] = e.second;
    for (const auto& e : motion)
        p[e.first] = e.second;
    return p;
}

VirtualState freshState()
{
    VirtualState s;
    // Copies the shared default map, so later edits to this state leave the defaults alone.
    s.params = freshParameters();
    return s;
}

// Writes two lowercase digits per byte, or "-" for no bytes. The state file is split at blanks, so
// raw text could break a line apart and an empty field would vanish and shift the fields after it.
void appendHex(std::string& out, std::string_view bytes)
{
    static const char HEX[] = "0123456789abcdef";
    if (bytes.empty()) {
        out += '-';
        return;
    }
    // The unsigned type matters: GBK bytes from 0x80 up could be negative as plain char and index
    // outside HEX. Byte 0xC4 gives "c4".
    for (unsigned char c : bytes) {
        const char pair[2] = {HEX[c >> 4], HEX[c & 0xF]};
        out.append(pair, 2);
    }
}

std::string toHex(std::string_view bytes)
{
    std::string out;
    appendHex(out, bytes);
    return out;
}

// Reverses appendHex: "-" gives no bytes and "4a" gives 4 * 16 + 10 = 74. An odd length or any
// character outside 0-9 and a-f, capitals included, is refused, and out may then hold the bytes
// decoded so far.
bool fromHex(std::string_view hex, std::string& out)
{
    out.clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2 != 0)
        return false;
    out.reserve(hex.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]);
        const int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

template <class T>
bool parseNumber(const std::string& s, T& v)
{
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    // The whole text must be used up, so "12x" fails, as does a number too large for T. from_chars
    // ignores the locale, so the decimal sign is a point on every system.
    return !s.empty() && ec == std::errc() && p == end;
}

// A number the controller can hold: "nan" and "inf" read as numbers but
// are no value it ever writes.
bool parseFinite(const std::string& s, double& v)
{
    return parseNumber(s, v) && std::isfinite(v);
}

// The counters that hold whole numbers are written as such: a fraction or a
// value outside an int is a damaged file, not a value to convert.
bool toWholeInt(double v, int& out)
{
    // The range test is written negated so that NaN fails it too. It must come before the cast,
    // which is undefined for a value outside int. 12.0 passes, 12.5 does not.
    if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v))
        return false;
    out = static_cast<int>(v);
    return true;
}

// Whether the state file would read back: the reader takes only finite
// numbers, named documents and run times that are not negative. A state
// that would not is never written (the file would lock the controller).
bool storable(const VirtualState& s)
{
    for (double a : s.axis)
        if (!std::isfinite(a))
            return false;
    if (!std::isfinite(s.counters.xLength) || !std::isfinite(s.counters.yLength) || s.jobMs < 0)
        return false;
    for (const auto& [id, v] : s.params)
        if (!std::isfinite(v))
            return false;
    for (const VirtualDocument& d : s.documents)
        if (d.name.empty())
            return false;
    // -1 and 0 pass even with no documents stored; a positive value is a 1-based document number
    // and needs that many documents.
    return s.started >= -1 && s.started <= static_cast<int>(s.documents.size());
}

// Writes the state as one keyed line per item, in the form deserialise reads. Connection fields
// and the damage marks are left out, so they do not outlive the process. A new field needs a line
// here and a branch there, because unknown keys make the whole file malformed.
std::string serialise(const VirtualState& s)
{
    // An estimate to avoid regrowing the string, counting two characters per stored byte because
    // of the hex form; a low guess costs time, not correctness.
    size_t size = 1024 + s.params.size() * 32 + s.directBytes.size() * 2;
    for (const VirtualDocument& d : s.documents)
        size += 64 + (d.name.size() + d.bytes.size()) * 2;
    std::string out;
    out.reserve(size);
    out += "RDCONTROLLER 1\nstatus";
    for (uint32_t w : s.status) {
        out += ' ';
        appendInt(out, w);
    }
    out += "\nversion " + toHex(s.version) + "\njobms ";
    appendInt(out, s.jobMs);
    out += "\naxis";
    for (double a : s.axis) {
        out += ' ';
        appendDouble(out, a);
    }
    out += '\n';
    // The whole-number counters pass through double, which holds every 32-bit int exactly, so
    // toWholeInt gets back the same value.
    const std::pair<const char*, double> counters[] = {
        {"open", s.counters.open},       {"work", s.counters.work},         {"laser", s.counters.laser},
        {"prework", s.counters.preWork}, {"worknum", s.counters.workNum},   {"xlength", s.counters.xLength},
        {"ylength", s.counters.yLength}};
    for (const auto& c : counters) {
        out += std::string("counter ") + c.first + ' ';
        appendDouble(out, c.second);
        out += '\n';
    }
    for (const auto& [id, v] : s.params) {
        out += "para ";
        appendInt(out, id);
        out += ' ';
        appendDouble(out, v);
        out += '\n';
    }
    for (const VirtualDocument& d : s.documents) {
        out += "doc ";
        appendHex(out, d.name);
        out += d.complete ? " complete " : " incomplete ";
        appendHex(out, d.bytes);
        // A negative run time means none is recorded: the field is left out, and deserialise then
        // keeps the document's default. Writing it would make the line malformed on reading.
        if (d.ms >= 0) {
            out += ' ';
            appendInt(out, d.ms);
        }
        out += '\n';
    }
    out += std::string("direct ") +
           (s.direct == DirectJob::None ? "none" : s.direct == DirectJob::Open ? "open" : "complete") + ' ';
    appendHex(out, s.directBytes);
    out += "\nstarted ";
    appendInt(out, s.started);
    out += '\n';
    return out;
}

// Rebuilds a state from its text, stopping at the first bad line with its number in error. Lines
// that are absent leave the VirtualState defaults, not the fresh parameters. On failure s may be
// half filled, so the caller must replace it.
bool deserialise(const std::string& text, VirtualState& s, std::string& error)
{
    s = VirtualState{};
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "RDCONTROLLER 1") {
        error = "no \"RDCONTROLLER 1\" line";
        return false;
    }
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // Stays false unless a branch accepts the line, so an unknown key, a wrong field count or
        // a blank line is refused.
        bool ok = false;
        if (key == "status" && f.size() == 5) {
            ok = true;
            for (int i = 0; i < 5; ++i)
                ok = ok && parseNumber(f[i], s.status[i]);
        } else if (key == "version" && f.size() == 1) {
            ok = fromHex(f[0], s.version);
        } else if (key == "jobms" && f.size() == 1) {
            ok = parseNumber(f[0], s.jobMs) && s.jobMs >= 0;
        } else if (key == "axis" && f.size() == 4) {
            ok = true;
            for (int i = 0; i < 4; ++i)
                ok = ok && parseFinite(f[i], s.axis[i]);
        } else if (key == "counter" && f.size() == 2) {
            // Picks the int behind a whole-number counter; nullptr leaves the two lengths, which
            // may have fractions, or an unknown name, which fails.
            int* whole = f[0] == "open"      ? &s.counters.open
                         : f[0] == "work"    ? &s.counters.work
                         : f[0] == "laser"   ? &s.counters.laser
                         : f[0] == "prework" ? &s.counters.preWork
                         : f[0] == "worknum" ? &s.counters.workNum
                                             : nullptr;
            double v = 0;
            ok = parseFinite(f[1], v);
            if (whole != nullptr)
                ok = ok && toWholeInt(v, *whole);
            else if (f[0] == "xlength")
                s.counters.xLength = v;
            else if (f[0] == "ylength")
                s.counters.yLength = v;
            else
                ok = false;
        } else if (key == "para" && f.size() == 2) {
            int id = 0;
            double v = 0;
            ok = parseNumber(f[0], id) && parseFinite(f[1], v);
            if (ok)
                s.params[id] = v;
        } else if (key == "doc" && (f.size() == 3 || f.size() == 4) && (f[1] == "complete" || f[1] == "incomplete")) {
            VirtualDocument d;
            d.complete = f[1] == "complete";
            ok = fromHex(f[0], d.name) && fromHex(f[2], d.bytes) && !d.name.empty();
            if (ok && f.size() == 4)
                ok = parseNumber(f[3], d.ms) && d.ms >= 0;
            // Documents keep the order of their lines, and that order gives their numbers. Equal
            // names are not merged.
            if (ok)
                s.documents.push_back(std::move(d));
        } else if (key == "direct" && f.size() == 2 && (f[0] == "none" || f[0] == "open" || f[0] == "complete")) {
            s.direct = f[0] == "none" ? DirectJob::None : f[0] == "open" ? DirectJob::Open : DirectJob::Complete;
            ok = fromHex(f[1], s.directBytes);
        } else if (key == "started" && f.size() == 1) {
            ok = parseNumber(f[0], s.started);
        }
        if (!ok) {
            error = "line " + std::to_string(lineNo) + " is malformed";
            return false;
        }
    }
    // Checked after the last line, when the number of documents is known, so the place of the
    // "started" line does not matter.
    if (s.started > static_cast<int>(s.documents.size()) || s.started < -1) {
        error = "the started document does not exist";
        return false;
    }
    return true;
}

} // namespace

const std::map<int, double>& freshParameters()
{
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const std::map<int, double> params = makeFreshParameters();
    return params;
}

// Makes a complete job without any job lines: the header, then an end line with count 0. The
// checksum is taken before the end line is appended and so covers the header alone.
std::string emptyJobFile()
{
    std::string bytes(JOB_FILE_HEADER);
    bytes += jobEndLine(0, crc32Of(bytes.data(), bytes.size()));
    return bytes;
}

std::string controllerStatePath() { return platform::programFolder() + "rdcam/controller.txt"; }

namespace core {

// The initialiser sizes the per-call vectors before the object is handed out, so any slot from
// slotOf is a valid index into them.
Core& core()
{
    static Core* k = [] {
        auto* c = new Core; // lives as long as the process; the library's calls may run during exit
        c->counts.assign(CALL_COUNT, 0);
        c->plans.assign(CALL_COUNT, {});
        c->delays.assign(CALL_COUNT, 0);
        return c;
    }();
    return *k;
}

// Finds a call by its exact, case-sensitive name. Callers must test for -1 before using the result
// as an index.
int slotOf(const std::string& name)
{
    for (int i = 0; i < CALL_COUNT; ++i) {
        if (name == CALL_NAMES[i])
            return i;
    }
    return -1;
}

// Loads the state file once; the caller holds the mutex. The flag is set before reading, so a bad
// file is not tried again until reloadVirtualController clears it. A missing file is normal and
// gives the defaults, while an unreadable or malformed one gives the defaults marked as damaged.
void ensureLoaded(Core& k)
{
    if (k.loaded)
        return;
    k.loaded = true;
    // The file holds no connection fields, and loading replaces the whole state, so they are set
    // aside here and put back at the end. Without this a connection opened before the first load
    // would be lost.
    const VirtualState connection = k.state;
    std::string bytes;
    const std::string path = controllerStatePath();
    if (!std::filesystem::exists(path)) {
        k.state = freshState();
    } else if (!platform::readWholeFile(path, bytes)) {
        k.state = freshState();
        k.state.damaged = true;
        k.state.damage = "cannot read " + path;
    } else {
        std::string error;
        if (!deserialise(bytes, k.state, error)) {
            // Drops whatever deserialise had filled in before the bad line. The damaged mark then
            // makes save refuse, which keeps the defaults from overwriting the user's file.
            k.state = freshState();
            k.state.damaged = true;
            k.state.damage = path + ": " + error;
        }
    }
    k.state.open = connection.open;
    k.state.opens = connection.opens;
    k.state.closes = connection.closes;
    k.state.linkType = connection.linkType;
    k.state.port = connection.port;
    k.state.address = connection.address;
}

bool save(Core& k)
{
    // Returns before dirty is cleared, so a refused state still counts as unsaved.
    if (k.state.damaged || !storable(k.state))
        return false;
    const std::string path = controllerStatePath();
    std::error_code ec;
    std::filesystem::create_directories(platform::parentFolder(path), ec);
    k.dirty = false;
    // Written beside and renamed over (through a link, keeping the file's
    // permissions), so a reader never sees half a state; not flushed to the
    // disk, as a controller's state needs no more.
    platform::ReplaceOptions options;
    options.flush = false;
    return platform::replaceFile(path, serialise(k.state), options);
}

// Works out from the clock whether the started job is still within its run time. With startTick
// 1000 and jobMs 5000 it answers true up to tick 5999 and false from 6000. jobMs must not be
// negative, as the cast would turn it into a huge time.
bool isRunning(Core& k)
{
    if (k.state.started == 0 || !k.startActive)
        return false;
    return GetTickCount64() - k.startTick < static_cast<unsigned long long>(k.state.jobMs);
}

// Ends the job being written without finishing it. A file gets its buffered bytes but no end line,
// so it stays incomplete; unsaved controller state is saved. The caller holds the mutex.
void abandonJob(Core& k)
{
    JobTarget& job = k.job;
    if (job.kind == JobTarget::File && job.file != nullptr) {
        if (!job.pending.empty())
            std::fwrite(job.pending.data(), 1, job.pending.size(), job.file);
        std::fclose(job.file);
    }
    // Clears the file pointer along with the rest, so a second call cannot close the same file
    // again.
    job = JobTarget{};
    if (k.dirty)
        save(k);
}

} // namespace core

using core::Core;

// Returns everything to the defaults: state, connection, uploaded parameter copies, planned
// failures, delays, counts and log.
void resetVirtualController()
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    k.loaded = false;
    // Must come before the state is replaced and the file removed, because it may still save the
    // old state to that file.
    core::abandonJob(k);
    k.state = freshState();
    // Marks the defaults as loaded, so the next ensureLoaded neither reads the disk nor carries
    // over old connection fields.
    k.loaded = true;
    std::error_code ec;
    std::filesystem::remove(controllerStatePath(), ec);
    k.dirty = false;
    k.startTick = 0;
    k.startActive = false;
    k.vendorUploaded = k.userUploaded = false;
    k.vendorCopy.clear();
    k.userCopy.clear();
    k.replies.clear();
    k.pending = core::PendingCounters{};
    k.counts.assign(CALL_COUNT, 0);
    k.plans.assign(CALL_COUNT, {});
    k.delays.assign(CALL_COUNT, 0);
    k.failOpens = 0;
    k.log = nullptr;
    k.logging = false;
    k.logDecimals = -1;
}

// Makes the next use read the state file again. The open job is abandoned first, since that may
// save pending changes, which the reread then picks up. Counts, plans and delays are kept.
void reloadVirtualController()
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    core::abandonJob(k);
    k.loaded = false;
}

void failNextOpens(int count)
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    // Replaces the earlier number instead of adding to it; 0 or less cancels.
    k.failOpens = count > 0 ? count : 0;
}

void setOpenDelay(uint32_t milliseconds) { setCallDelay("RD_Open", milliseconds); }

// Records a run of count failures starting at call number first, counted from 1. Plans for the
// same name add up until resetVirtualController clears them. An unknown name or a number below 1
// records nothing.
bool planFailure(const std::string& name, int first, int count)
{
    const int slot = core::slotOf(name);
    if (slot < 0 || first < 1 || count < 1)
        return false;
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    k.plans[slot].emplace_back(first, count);
    return true;
}

bool setCallDelay(const std::string& name, uint32_t milliseconds)
{
    const int slot = core::slotOf(name);
    if (slot < 0)
        return false;
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    k.delays[slot] = milliseconds;
    return true;
}

int callCount(const std::string& name)
{
    const int slot = core::slotOf(name);
    // An unknown name gives 0, the same as a known call not yet counted.
    if (slot < 0)
        return 0;
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    return k.counts[slot];
}

void setCallLog(std::function<void(const std::string&)> sink)
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    // Read before the move, because a moved-from function may or may not still test as set. An
    // empty sink turns logging off.
    k.logging = static_cast<bool>(sink);
    k.log = std::move(sink);
}

void setCallLogDecimals(int decimals)
{
    // Any negative number becomes -1, the value a reset restores; 20 is cut to 12.
    core::core().logDecimals = decimals < 0 ? -1 : std::min(decimals, 12);
}

// Adds a complete document holding an empty job, with a negative run time raised to 0. It returns
// false for an empty name or when the state cannot be saved.
bool addVirtualDocument(const std::string& name, int milliseconds)
{
    if (name.empty())
        return false;
    return editVirtualController([&](VirtualState& s) {
        VirtualDocument d;
        d.name = name;
        d.bytes = emptyJobFile();
        d.complete = true;
        d.ms = std::max(milliseconds, 0);
        s.documents.push_back(std::move(d));
    });
}

// Sets the two status words from one number: 0 gives 0 and 0 (idle), 1 gives 1 and 0 (running), 2
// gives 1 and 1 (paused). Idle also clears the started document.
bool setVirtualStatus(int status)
{
    if (status < 0 || status > 2)
        return false;
    const bool changed = editVirtualController([&](VirtualState& s) {
        s.status[0] = status == 0 ? 0 : 1;
        s.status[1] = status == 2 ? 1 : 0;
        if (status == 0)
            s.started = 0;
    });
    // startActive is outside VirtualState, so the edit cannot reach it; it is cleared once the
    // edit has been saved and has released the mutex.
    if (changed && status == 0) {
        Core& k = core::core();
        std::lock_guard lock(k.mutex);
        k.startActive = false;
    }
    return changed;
}

bool setVirtualParameter(int id, double value)
{
    // A value that is not finite fails the check in save, so the old value comes back and the
    // result is false.
    return editVirtualController([&](VirtualState& s) { s.params[id] = value; });
}

void setParameterReply(int id, double value)
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    // Kept apart from the parameters, so it changes neither the stored value nor the state file.
    k.replies[id] = value;
}

bool setVirtualAxes(double x, double y, double z)
{
    // The fourth axis keeps its position. One value that is not finite undoes all three.
    return editVirtualController([&](VirtualState& s) {
        s.axis[0] = x;
        s.axis[1] = y;
        s.axis[2] = z;
    });
}

bool failNextCall(const std::string& name)
{
    const int count = callCount(name);
    // Plans the call after those already counted: with 3 counted, number 4. For an unknown name
    // the count is 0 and planFailure returns false.
    return count >= 0 && planFailure(name, count + 1);
}

VirtualState virtualState()
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    core::ensureLoaded(k);
    VirtualState s = k.state;
    // Computed for the returned copy at this moment; the copy does not follow later changes.
    s.running = core::isRunning(k);
    return s;
}

// Runs the change on the live state with the mutex held, then saves. If saving fails the earlier
// state returns, so memory and file do not drift apart. Returns false without calling change when
// the state is damaged.
bool editVirtualController(const std::function<void(VirtualState&)>& change)
{
    Core& k = core::core();
    std::lock_guard lock(k.mutex);
    core::ensureLoaded(k);
    if (k.state.damaged)
        return false;
    VirtualState before = k.state;
    change(k.state);
    // A change may remove documents; with started at 3 and two left, it becomes 0. Otherwise
    // storable would refuse the state and undo the whole change.
    if (k.state.started > static_cast<int>(k.state.documents.size()))
        k.state.started = 0;
    if (!core::save(k)) {
        k.state = std::move(before);
        return false;
    }
    return true;
}

} // namespace rdcam
