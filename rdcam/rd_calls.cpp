// The library's calls against the virtual controller. Each call is counted
// by name, spends its planned delay (unlocked, so the controller can be
// inspected meanwhile), fails when a failure is planned for it, and is
// written to the call log when one is set.
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/local_time.h"
#include "platform/path_map.h"
#include "rdcam/controller_core.h"
#include "rdcam/job_format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using rdcam::core::Core;
using rdcam::core::JobTarget;

namespace {

// Pending bytes of a job file are written in pieces of about this size.
constexpr size_t FILE_FLUSH_BYTES = 1 << 16;

std::string quoted(const char* text)
{
    // Without quotes, so a null pointer can be told from the text "null" in the log.
    if (text == nullptr)
        return "null";
    std::string out = "\"";
    for (char c : platform::toUtf8(platform::fromNarrow(text))) {
        // Quotes and backslashes are escaped, so the closing quote stays recognisable: a\b is
        // logged as "a\\b".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// One call: its slot, and its arguments as the log shows them.
class Call {
public:
    // The name must be one slotOf knows: the slot indexes the per-slot vectors unchecked, and -1
    // would fall outside them.
    explicit Call(const char* name) : Call(name, rdcam::core::slotOf(name)) {}
    // With the slot looked up once by the caller (the job-writing calls run
    // millions of times).
    Call(const char* name, int slot) : m_name(name), m_slot(slot), m_k(rdcam::core::core())
    {
        // Read once, so that a call whose arguments were not collected does not log a half line
        // when logging is switched on while it runs.
        m_log = m_k.logging.load(std::memory_order_relaxed);
    }
    // The argument setters return the call itself so they can be chained, and they build no text
    // while logging is off. Arguments appear in the log in the order they are added.
    Call& i(long long v)
    {
        if (m_log) {
            m_args += ' ';
            rdcam::appendInt(m_args, v);
        }
        return *this;
    }
    Call& d(double v)
    {
        if (m_log) {
            m_args += ' ';
            const int decimals = m_k.logDecimals.load(std::memory_order_relaxed);
            // With 3 decimals 1.5 is logged as 1.500, with -1 as 1.5. This affects the log only;
            // job lines keep the shortest form.
            if (decimals >= 0) {
                char text[64];
                // snprintf cuts a text longer than 63 characters, which a very large value can
                // produce.
                std::snprintf(text, sizeof text, "%.*f", decimals, v);
                m_args += text;
            } else {
                rdcam::appendDouble(m_args, v);
            }
        }
        return *this;
    }
    Call& text(const char* t)
    {
        if (m_log)
            m_args += ' ' + quoted(t);
        return *this;
    }
    // Counts the call, spends its delay, then runs the body under the lock
    // unless a failure is planned; logs the outcome.
    template <class Body>
    RD_STATUS run(Body body, RD_STATUS planned = RD_ERR_FAILED)
    {
        // The lock is taken twice, once to count and once to act, with the delay between them.
        // Another thread's call can run during that gap, so the body has to check the connection
        // and the state itself under the second lock.
        uint32_t delay = 0;
        int number = 0;
        {
            std::lock_guard lock(m_k.mutex);
            // Numbers start at 1, and a call counts even if it then fails.
            number = ++m_k.counts[m_slot];
            delay = m_k.delays[m_slot];
        }
        if (delay > 0)
            Sleep(delay);
        RD_STATUS status;
        {
            std::lock_guard lock(m_k.mutex);
            rdcam::core::ensureLoaded(m_k);
            // A planned failure replaces the body, so the call changes none of the state the body
            // would have changed. The plan is looked up after the delay, so one set while the call
            // sleeps still applies to it.
            status = isPlanned(number) ? planned : body(m_k);
        }
        return finish(status);
    }
    // Needs the lock, since the plans are shared. A plan (3, 2) covers calls 3 and 4: 4 - 3 = 1 is
    // below 2, while 5 - 3 = 2 is not. Subtracting avoids the overflow that first + count could
    // have with a very large count.
    bool isPlanned(int number) const
    {
        for (const auto& [first, count] : m_k.plans[m_slot]) {
            if (number >= first && number - first < count)
                return true;
        }
        return false;
    }
    // Must be called without the lock, because it takes the lock itself and std::mutex cannot be
    // locked twice by one thread. A successful call is logged without a status, as in "rd
    // RD_wMoveTo 10 20"; others end in " -> " and the number.
    RD_STATUS finish(RD_STATUS status)
    {
        // The log leaves errno as the call left it.
        const int error = errno;
        if (m_log) {
            std::string line = std::string("rd ") + m_name + m_args;
            if (status != RD_OK)
                line += " -> " + std::to_string(status);
            // The sink is copied under the lock and called outside it, so it can call the library
            // without a deadlock, and replacing k.log meanwhile does not destroy the function
            // being run.
            std::function<void(const std::string&)> sink;
            {
                std::lock_guard lock(m_k.mutex);
                sink = m_k.log;
            }
            if (sink)
                sink(line);
        }
        errno = error;
        return status;
    }
    std::string& args() { return m_args; }
    bool logging() const { return m_log; }
    int slot() const { return m_slot; }
    Core& core() { return m_k; }

private:
    const char* m_name;
    int m_slot;
    Core& m_k;
    bool m_log = false;
    std::string m_args;
};

RD_STATUS needConnection(Core& k)
{
    // Damage is reported first, whether or not a connection is open. Callers test the result as a
    // condition, which relies on RD_OK being zero.
    if (k.state.damaged)
        return RD_ERR_STATE;
    return k.state.open ? RD_OK : RD_ERR_NOT_OPEN;
}

// A narrow (GBK) path as this system's file name.
std::string mapNarrowPath(const char* path) { return platform::mapPath(platform::fromNarrow(path)); }

bool readFile(const char* path, std::string& bytes)
{
    // Null and empty paths are refused before any conversion, so callers may pass their argument
    // on unchecked.
    return path != nullptr && *path != '\0' && platform::readWholeFile(mapNarrowPath(path), bytes);
}

void flushFile(JobTarget& job)
{
    if (job.pending.empty())
        return;
    // The CRC takes in the pending bytes before they are written. As the header is the first thing
    // put into pending, it is covered too.
    job.crc = rdcam::crc32Of(job.pending.data(), job.pending.size(), job.crc);
    // The platform's write-fault seam stands for a disk that fills up: it
    // takes part of the bytes.
    const int fault = platform::writeFaultSet() ? platform::writeFault(job.path) : 0;
    const size_t want = fault != 0 ? job.pending.size() / 2 : job.pending.size();
    // Cleared so that an old value is not recorded as the reason for a short write.
    errno = 0;
    if (std::fwrite(job.pending.data(), 1, want, job.file) != want || fault != 0) {
        // Only the first reason is kept. writeError stays set until the job is replaced, so every
        // later line of this job fails too.
        if (!job.writeError)
            job.writeErrno = fault != 0 ? fault : errno;
        job.writeError = true;
    }
    // Dropped even after a failed write, so the buffer does not grow while the caller goes on
    // sending lines.
    job.pending.clear();
}

// Begins a job that runs straight from the sent data instead of from a stored document. The bytes
// of the previous direct job are discarded here. The state is only marked dirty, because saving on
// each line or block would be slow.
void startDirect(Core& k)
{
    k.state.direct = rdcam::DirectJob::Open;
    k.state.directBytes.clear();
    k.dirty = true;
}

// Finishing a direct job also starts it. The value -1 in started stands for the direct job, where
// a positive value is a document's 1-based index.
void completeDirect(Core& k)
{
    k.state.direct = rdcam::DirectJob::Complete;
    k.state.started = -1;
    k.startTick = GetTickCount64();
    k.startActive = true;
    // Resets the job the callers hold a reference to, so they must read what they need from it
    // before calling this.
    k.job = JobTarget{};
    rdcam::core::save(k);
}

// Appends one job line ("NAME ARGS\n") to the job being written.
RD_STATUS writeLine(Core& k, std::string_view line)
{
    // Runs with the lock held, from jobCall's body. File jobs need no connection; controller jobs
    // check it for every line.
    JobTarget& job = k.job;
    switch (job.kind) {
    case JobTarget::None:
        return RD_ERR_NO_JOB;
    case JobTarget::File:
        job.pending += line;
        ++job.lines;
        // Collecting about 64 KiB before writing spares a file write for each of possibly millions
        // of lines. A disk error therefore shows up at the line that fills the buffer, not at the
        // first line affected.
        if (job.pending.size() >= FILE_FLUSH_BYTES)
            flushFile(job);
        if (!job.writeError)
            return RD_OK;
        // Like the C library's writes, a failed call leaves errno saying why.
        errno = job.writeErrno;
        return RD_ERR_FILE;
    case JobTarget::Controller:
        if (RD_STATUS s = needConnection(k))
            return s;
        // The first line decides that the job is sent as lines. The header goes in front of it and
        // starts the CRC, as RD_wSetFileEnd needs the CRC over everything before the END line.
        if (job.mode == JobTarget::Undecided) {
            job.mode = JobTarget::Lines;
            startDirect(k);
            k.state.directBytes = rdcam::JOB_FILE_HEADER;
            job.crc = rdcam::crc32Of(k.state.directBytes.data(), k.state.directBytes.size());
        }
        // A job already begun as a download or with raw blocks takes no single lines, as they
        // would be mixed into its bytes.
        if (job.mode != JobTarget::Lines)
            return RD_ERR_BUSY;
        k.state.directBytes += line;
        // Continued line by line, so the END line can be made without going over the whole job
        // again.
        job.crc = rdcam::crc32Of(line.data(), line.size(), job.crc);
        ++job.lines;
        k.dirty = true;
        return RD_OK;
    }
    return RD_ERR_NO_JOB;
}

// The slot of a call, looked up once per call site.
#define CALL_SLOT(name) ([] { static const int s = rdcam::core::slotOf(name); return s; }())

// A job-writing call: its line (also its log arguments).
template <class... Args>
RD_STATUS jobCall(const char* name, int slot, const char* kinds, Args... args)
{
    // The line is built before the lock is taken, so other threads wait only while it is appended.
    // The name, the kinds and the number of arguments must agree with JOB_CALLS.
    Call call(name, slot);
    // One buffer per thread: a job writes millions of lines.
    thread_local std::string line;
    // assign keeps the buffer's capacity from earlier lines, so most calls need no allocation.
    line.assign(name + 3); // without "RD_"
    // The extra 0.0 keeps the array from being empty for calls without arguments. Integers pass
    // through double unchanged, since an int of 32 bits fits its 53-bit precision.
    const double values[] = {static_cast<double>(args)..., 0.0};
    for (size_t i = 0; i < sizeof...(Args); ++i) {
        line += ' ';
        // The kind, not the C++ type, chooses the form: "id" with 2 and 1.5 gives "wSetFeedRepeat
        // 2 1.5".
        if (kinds[i] == 'i')
            rdcam::appendInt(line, static_cast<long long>(values[i]));
        else
            rdcam::appendDouble(line, values[i]);
    }
    // Cuts off the name but keeps the space after it: for RD_wMoveTo, 10 - 3 = 7 characters go and
    // " 10 20" stays. Done before the line end is added, which would otherwise end up in the log.
    if (call.logging())
        call.args() = line.substr(std::strlen(name) - 3);
    line += '\n';
    return call.run([&](Core& k) { return writeLine(k, line); });
}

// Takes a snapshot of one half of the controller's parameters. Reads and changes then work on that
// copy until downloadBlock writes it back.
RD_STATUS uploadBlock(bool vendor)
{
    Call call(vendor ? "RD_UploadVendorPara" : "RD_UploadUserPara");
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        std::map<int, double>& copy = vendor ? k.vendorCopy : k.userCopy;
        // Cleared first, so unsaved edits and ids that are gone from the controller do not survive
        // a new upload.
        copy.clear();
        for (const auto& [id, v] : k.state.params) {
            // Ids below 4096 belong to the vendor block and the rest to the user block: 4095 is
            // copied for vendor, 4096 for user. RD_GetMachinePara and RD_SetMachinePara use the
            // same limit.
            if ((id < 4096) == vendor)
                copy[id] = v;
        }
        (vendor ? k.vendorUploaded : k.userUploaded) = true;
        return RD_OK;
    });
}

// Writes back the whole copy, changed or not, so a value changed in the controller since the
// upload is overwritten. The upload must have happened on this connection, because RD_Open drops
// both copies.
RD_STATUS downloadBlock(bool vendor)
{
    Call call(vendor ? "RD_DownloadVendorPara" : "RD_DownloadUserPara");
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (!(vendor ? k.vendorUploaded : k.userUploaded))
            return RD_ERR_NOT_UPLOADED;
        for (const auto& [id, v] : vendor ? k.vendorCopy : k.userCopy)
            k.state.params[id] = v;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

// A counter read: value out when connected.
template <class T, class Get>
RD_STATUS readCounter(const char* name, T* out, Get get)
{
    // Reads the controller's own counters, so a staged value does not show until RD_UpdateParam
    // has run. The connection is checked before the pointer, so a null pointer on a closed
    // connection reports the connection.
    Call call(name);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (out == nullptr)
            return RD_ERR_ARGUMENT;
        *out = get(k.state.counters);
        return RD_OK;
    });
}

// A counter setter: staged until RD_UpdateParam.
RD_STATUS stageCounter(const char* name, int which, double value)
{
    // The number in which is also the index into the set flags that RD_UpdateParam tests, so both
    // places must use the same order. The value is logged as a double, so configured decimals
    // apply to these integers too.
    Call call(name);
    call.d(value);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        rdcam::VirtualCounters& c = k.pending.values;
        switch (which) {
        case 0: c.open = static_cast<int>(value); break;
        case 1: c.work = static_cast<int>(value); break;
        case 2: c.laser = static_cast<int>(value); break;
        case 3: c.preWork = static_cast<int>(value); break;
        case 4: c.workNum = static_cast<int>(value); break;
        case 5: c.xLength = value; c.yLength = value; k.pending.set[6] = true; break;
        default: break;
        }
        k.pending.set[which] = true;
        return RD_OK;
    });
}

// Copies text into a caller's buffer of RD_TEXT_BUFFER bytes, cut at a
// whole character.
void copyText(const std::string& text, char* buffer)
{
    // One byte of the buffer is kept for the terminating zero.
    const size_t n = platform::narrowPrefixBytes(text, RD_TEXT_BUFFER - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// For commands that need only a connection and succeed whatever the machine is doing. The effect
// is a plain function pointer, so the lambdas passed in cannot capture anything. It runs under the
// lock and is not undone when saving fails.
RD_STATUS simpleMachineCall(const char* name, void (*effect)(Core&))
{
    Call call(name);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        effect(k);
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

} // namespace

extern "C" {

// Does not go through Call::run, because the old connection is dropped and the address checked
// before the delay, and because failOpens is looked at ahead of the planned failures.
RD_STATUS RD_Open(int linkType, int port, const char* address)
{
    Call call("RD_Open");
    call.i(linkType).i(port).text(address);
    Core& k = call.core();
    uint32_t delay = 0;
    int number = 0;
    RD_STATUS refused = RD_OK;
    {
        std::lock_guard lock(k.mutex);
        // Loaded first, so that the counting and the connection fields below work on the loaded
        // state.
        rdcam::core::ensureLoaded(k);
        number = ++k.counts[call.slot()];
        // Counts attempts, including those refused or failed further down.
        ++k.state.opens;
        k.state.address = address != nullptr ? address : "";
        // The old connection is gone even if the new attempt then fails, so after a failed RD_Open
        // nothing is connected.
        if (k.state.open) {
            // One connection at a time: a new open drops the old one.
            k.state.open = false;
            ++k.state.closes;
            // Only a job going into the controller ends with the connection. One being written to
            // a file does not depend on it and goes on.
            if (k.job.kind == JobTarget::Controller)
                rdcam::core::abandonJob(k);
        }
        if (address == nullptr)
            refused = RD_ERR_ARGUMENT;
        else if (std::strcmp(address, rdcam::VIRTUAL_ADDRESS) != 0)
            refused = RD_ERR_CONNECT;
        delay = k.delays[call.slot()];
    }
    // Another address is refused at once, whatever the delay.
    if (refused != RD_OK)
        return call.finish(refused);
    if (delay > 0)
        Sleep(delay);
    RD_STATUS status = RD_OK;
    {
        std::lock_guard lock(k.mutex);
        // With failOpens at 2, the next two attempts on the right address fail and the third goes
        // on to the other checks. Refused addresses return earlier and use none up.
        if (k.failOpens > 0) {
            --k.failOpens;
            status = RD_ERR_CONNECT;
        } else if (call.isPlanned(number)) {
            status = RD_ERR_CONNECT;
        } else if (k.state.damaged) {
            status = RD_ERR_STATE;
        } else {
            k.state.open = true;
            k.state.linkType = linkType;
            // The link type and port are recorded but not checked; only the address decides
            // whether the open is refused.
            k.state.port = port;
            // A new connection starts without uploaded parameter blocks.
            k.vendorUploaded = k.userUploaded = false;
            k.vendorCopy.clear();
            k.userCopy.clear();
        }
    }
    return call.finish(status);
}

RD_STATUS RD_Close()
{
    Call call("RD_Close");
    return call.run([](Core& k) -> RD_STATUS {
        // Tests the open flag itself instead of using needConnection, so damaged state does not
        // prevent closing.
        if (!k.state.open)
            return RD_ERR_NOT_OPEN;
        k.state.open = false;
        ++k.state.closes;
        if (k.job.kind == JobTarget::Controller)
            rdcam::core::abandonJob(k);
        // Streamed bytes are only marked dirty while they arrive, so this is where those of an
        // unfinished job get written to the state file.
        if (k.dirty)
            rdcam::core::save(k);
        return RD_OK;
    });
}

RD_STATUS RD_GetMachineStauts(unsigned char* status)
{
    Call call("RD_GetMachineStauts");
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (status == nullptr)
            return RD_ERR_ARGUMENT;
        uint32_t words[5];
        std::copy(std::begin(k.state.status), std::end(k.state.status), words);
        // The running bit is set in a local copy, so the stored status words stay as they were
        // configured.
        if (rdcam::core::isRunning(k))
            words[0] |= 1;
        for (int w = 0; w < 5; ++w) {
            // Writes 20 bytes, each word with its lowest byte first: 0x01020304 becomes 04 03 02
            // 01. The caller's buffer must hold them all.
            for (int b = 0; b < 4; ++b)
                status[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
        }
        return RD_OK;
    });
}

RD_STATUS RD_GetTotalDocNum(int* count)
{
    Call call("RD_GetTotalDocNum");
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // A document still being downloaded is counted too, as RD_StrtDownFile adds it to the list
        // at once.
        if (count == nullptr)
            return RD_ERR_ARGUMENT;
        *count = static_cast<int>(k.state.documents.size());
        return RD_OK;
    });
}

RD_STATUS RD_GetDocumentName(int index, char* name)
{
    Call call("RD_GetDocumentName");
    call.i(index);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (name == nullptr)
            return RD_ERR_ARGUMENT;
        // Documents are numbered from 1 for the caller and stored from 0, hence the index - 1 here
        // and in the calls below.
        if (index < 1 || index > static_cast<int>(k.state.documents.size()))
            return RD_ERR_NOT_FOUND;
        copyText(k.state.documents[index - 1].name, name);
        return RD_OK;
    });
}

RD_STATUS RD_GetDocumentTime(int index, int* milliseconds)
{
    Call call("RD_GetDocumentTime");
    call.i(index);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (milliseconds == nullptr)
            return RD_ERR_ARGUMENT;
        if (index < 1 || index > static_cast<int>(k.state.documents.size()))
            return RD_ERR_NOT_FOUND;
        // A negative time means the document has none of its own, and the controller's general job
        // time is given instead.
        const int ms = k.state.documents[index - 1].ms;
        *milliseconds = ms >= 0 ? ms : k.state.jobMs;
        return RD_OK;
    });
}

RD_STATUS RD_DeleteDocument(int index)
{
    Call call("RD_DeleteDocument");
    call.i(index);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        auto& docs = k.state.documents;
        // Index 0 is allowed here, unlike in the other document calls: it deletes all documents,
        // and succeeds on an empty list.
        if (index < 0 || index > static_cast<int>(docs.size()))
            return RD_ERR_NOT_FOUND;
        // The download remembers its document by position. Deleting one would shift the list and
        // send later blocks to the wrong document or past the end.
        if (k.job.kind == JobTarget::Controller && k.job.mode == JobTarget::Download)
            return RD_ERR_BUSY;
        if (index == 0) {
            docs.clear();
            // Only a document's index is reset; the -1 of a direct job stays, since deleting
            // documents does not concern it.
            if (k.state.started > 0)
                k.state.started = 0;
        } else {
            docs.erase(docs.begin() + (index - 1));
            // Keeps started on the same document after the list closes up: deleting 2 while 3 is
            // started makes it 2, and deleting the started one itself leaves 0.
            if (k.state.started == index)
                k.state.started = 0;
            else if (k.state.started > index)
                --k.state.started;
        }
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_StrtSelDocument(int index)
{
    Call call("RD_StrtSelDocument");
    call.i(index);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (index < 1 || index > static_cast<int>(k.state.documents.size()))
            return RD_ERR_NOT_FOUND;
        // A document whose download has not reached a valid END line cannot be started.
        if (!k.state.documents[index - 1].complete)
            return RD_ERR_INVALID;
        // Besides a job started here, a nonzero first status word also counts as running.
        // RD_PauseProcess and RD_Upgrade apply the same rule.
        if (rdcam::core::isRunning(k) || k.state.status[0] != 0)
            return RD_ERR_BUSY;
        k.state.started = index;
        k.startTick = GetTickCount64();
        k.startActive = true;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_PauseProcess()
{
    Call call("RD_PauseProcess");
    return call.run([](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // Only a running job pauses.
        if ((!rdcam::core::isRunning(k) && k.state.status[0] == 0) || k.state.status[1] != 0)
            return RD_ERR_NOT_RUNNING;
        k.state.status[1] = 1;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_RestoreProcess()
{
    Call call("RD_RestoreProcess");
    return call.run([](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // Needs only the pause flag, not a running job.
        if (k.state.status[1] == 0)
            return RD_ERR_NOT_RUNNING;
        k.state.status[1] = 0;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_StopProcess()
{
    // Also clears a pause, so that the next job does not begin paused. Stopping with nothing
    // running succeeds.
    return simpleMachineCall("RD_StopProcess", [](Core& k) {
        k.startActive = false;
        k.state.status[1] = 0;
    });
}

RD_STATUS RD_HomeXY()
{
    // The axis array is ordered X, Y, Z, U, so homing X and Y clears the first two entries.
    return simpleMachineCall("RD_HomeXY", [](Core& k) { k.state.axis[0] = k.state.axis[1] = 0.0; });
}

RD_STATUS RD_HomeZ()
{
    return simpleMachineCall("RD_HomeZ", [](Core& k) { k.state.axis[2] = 0.0; });
}

RD_STATUS RD_HomeU()
{
    return simpleMachineCall("RD_HomeU", [](Core& k) { k.state.axis[3] = 0.0; });
}

RD_STATUS RD_SetEngVel(double speed)
{
    Call call("RD_SetEngVel");
    call.d(speed);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // Kept in memory without writing the state file, as are the held keys and the power values
        // set below.
        k.state.engVel = speed;
        return RD_OK;
    });
}

RD_STATUS RD_KeyDown(int key)
{
    Call call("RD_KeyDown");
    call.i(key);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        auto& held = k.state.heldKeys;
        // A key is held at most once, so repeated RD_KeyDown calls for it need a single RD_KeyUp.
        if (std::find(held.begin(), held.end(), key) == held.end())
            held.push_back(key);
        return RD_OK;
    });
}

RD_STATUS RD_KeyUp(int key)
{
    Call call("RD_KeyUp");
    call.i(key);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        auto& held = k.state.heldKeys;
        // Releasing a key that is not held changes nothing and still succeeds.
        held.erase(std::remove(held.begin(), held.end(), key), held.end());
        return RD_OK;
    });
}

RD_STATUS RD_AxisMove(short axis, double distance, double reserved, int mode)
{
    Call call("RD_AxisMove");
    call.i(axis).d(distance).d(reserved).i(mode);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (axis < 1 || axis > 4)
            return RD_ERR_NOT_FOUND;
        // The distance is added to the position, so one nan or inf would spoil that axis for every
        // later move until it is homed.
        if (!std::isfinite(distance))
            return RD_ERR_ARGUMENT;
        // Axes count from 1 and the move is relative: 5 and then -2 from home leave the axis at 3.
        // The reserved value and the mode appear only in the log.
        k.state.axis[axis - 1] += distance;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_GetAxisPos(int axis, double* position)
{
    Call call("RD_GetAxisPos");
    call.i(axis);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (position == nullptr)
            return RD_ERR_ARGUMENT;
        if (axis < 1 || axis > 4)
            return RD_ERR_NOT_FOUND;
        *position = k.state.axis[axis - 1];
        return RD_OK;
    });
}

RD_STATUS RD_ExSetMinPower(double power1, double power2, int mode)
{
    Call call("RD_ExSetMinPower");
    call.d(power1).d(power2).i(mode);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // The mode is logged but has no effect on the stored values; the same holds for the
        // maximum power.
        k.state.minPower[0] = power1;
        k.state.minPower[1] = power2;
        return RD_OK;
    });
}

RD_STATUS RD_ExSetMaxPower(double power1, double power2, int mode)
{
    Call call("RD_ExSetMaxPower");
    call.d(power1).d(power2).i(mode);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        k.state.maxPower[0] = power1;
        k.state.maxPower[1] = power2;
        return RD_OK;
    });
}

RD_STATUS RD_IsValidUFile(const char* path)
{
    Call call("RD_IsValidUFile");
    call.text(path);
    return call.run([&](Core&) -> RD_STATUS {
        std::string bytes;
        // Needs no connection, since only the file is looked at. An unreadable file gives
        // RD_ERR_FILE, a readable one with wrong content RD_ERR_INVALID.
        if (!readFile(path, bytes))
            return RD_ERR_FILE;
        return rdcam::checkJobFile(bytes, nullptr, nullptr) ? RD_OK : RD_ERR_INVALID;
    });
}

RD_STATUS RD_StrtWFile(const char* path)
{
    Call call("RD_StrtWFile");
    call.text(path);
    return call.run([&](Core& k) -> RD_STATUS {
        // A null path means the connected controller. Whether the job becomes lines, a download or
        // a stream is left open until the next call decides it.
        if (path == nullptr) {
            if (RD_STATUS s = needConnection(k))
                return s;
            rdcam::core::abandonJob(k);
            k.job.kind = JobTarget::Controller;
            return RD_OK;
        }
        // Checked before abandonJob, so an empty path leaves the current job untouched.
        if (*path == '\0')
            return RD_ERR_ARGUMENT;
        // The previous job is given up before the new file is opened, so after a failed fopen no
        // job is active.
        rdcam::core::abandonJob(k);
        const std::string name = mapNarrowPath(path);
        // Opened in binary mode, so that line ends are not translated: the CRC is computed over
        // the bytes as built here.
        std::FILE* file = std::fopen(name.c_str(), "wb");
        if (file == nullptr)
            return RD_ERR_FILE;
        k.job.kind = JobTarget::File;
        k.job.file = file;
        k.job.path = name;
        // The header waits in pending with the first lines, so flushFile writes it and takes it
        // into the CRC in one step.
        k.job.pending = rdcam::JOB_FILE_HEADER;
        return RD_OK;
    });
}

RD_STATUS RD_wSetFileEnd()
{
    Call call("RD_wSetFileEnd");
    return call.run([](Core& k) -> RD_STATUS {
        JobTarget& job = k.job;
        if (job.kind == JobTarget::File) {
            // Must come before the END line is made, because job.crc does not yet include the
            // lines still pending.
            flushFile(job);
            const std::string end = rdcam::jobEndLine(job.lines, job.crc);
            errno = 0;
            // After an earlier write error no END line is written, so the damaged file cannot pass
            // for a complete job.
            bool ok = !job.writeError && std::fwrite(end.data(), 1, end.size(), job.file) == end.size();
            int error = job.writeError ? job.writeErrno : errno;
            // The file is closed in every case. fclose writes out what the C library still
            // buffers, so a full disk may be noticed only here; its error counts only if nothing
            // failed before.
            if (std::fclose(job.file) != 0 && ok) {
                ok = false;
                error = errno;
            }
            // The job ends even on failure, so a second RD_wSetFileEnd gives RD_ERR_NO_JOB and the
            // job must be written again from RD_StrtWFile.
            job = JobTarget{};
            if (ok)
                return RD_OK;
            errno = error;
            return RD_ERR_FILE;
        }
        if (job.kind != JobTarget::Controller)
            return RD_ERR_NO_JOB;
        if (RD_STATUS s = needConnection(k))
            return s;
        // Without a first line, writeLine has not placed the header, so it is done here; the job
        // then consists of the header and an "END 0" line.
        if (job.mode == JobTarget::Undecided) {
            // A job of no calls.
            startDirect(k);
            k.state.directBytes = rdcam::JOB_FILE_HEADER;
            job.crc = rdcam::crc32Of(k.state.directBytes.data(), k.state.directBytes.size());
            job.mode = JobTarget::Lines;
        }
        // Downloads and streams finish by themselves when their own END line arrives through
        // RD_WritePort.
        if (job.mode != JobTarget::Lines)
            return RD_ERR_NO_JOB;
        k.state.directBytes += rdcam::jobEndLine(job.lines, job.crc);
        completeDirect(k);
        return RD_OK;
    });
}

RD_STATUS RD_StrtDownFile(const char* name)
{
    Call call("RD_StrtDownFile");
    call.text(name);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // The length is measured in bytes of the narrow text, so a two-byte GBK character counts
        // as two.
        if (name == nullptr || *name == '\0' || std::strlen(name) > RD_DOCUMENT_NAME_MAX)
            return RD_ERR_ARGUMENT;
        JobTarget& job = k.job;
        // RD_StrtWFile with a null path must come first, and no line or block may have been sent
        // since.
        if (job.kind != JobTarget::Controller)
            return RD_ERR_NO_JOB;
        if (job.mode != JobTarget::Undecided)
            return RD_ERR_BUSY;
        job.mode = JobTarget::Download;
        rdcam::VirtualDocument doc;
        doc.name = name;
        // The document is listed and saved before any bytes arrive, still marked incomplete. It is
        // added at the end, so its position is the new size minus one.
        k.state.documents.push_back(std::move(doc));
        job.document = static_cast<int>(k.state.documents.size()) - 1;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_WritePort(const void* bytes, int count)
{
    Call call("RD_WritePort");
    call.i(count);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (bytes == nullptr || count < 1 || count > RD_WRITE_PORT_MAX)
            return RD_ERR_ARGUMENT;
        JobTarget& job = k.job;
        if (job.kind != JobTarget::Controller)
            return RD_ERR_NO_JOB;
        // A block without a preceding RD_StrtDownFile makes this a stream, which runs directly and
        // is not stored as a document.
        if (job.mode == JobTarget::Undecided) {
            job.mode = JobTarget::Stream;
            startDirect(k);
        }
        const char* p = static_cast<const char*>(bytes);
        if (job.mode == JobTarget::Download) {
            rdcam::VirtualDocument& doc = k.state.documents[job.document];
            doc.bytes.append(p, count);
            k.dirty = true;
            // Blocks may be cut anywhere, so the end is looked for in all the bytes collected. If
            // "END 3 0000" ends one block and "001f" with its line end is the next, the second one
            // completes the job.
            if (rdcam::endsWithValidJobEnd(doc.bytes)) {
                doc.complete = true;
                // Ending the job here means later blocks get RD_ERR_NO_JOB until a new one is
                // begun. doc refers into the document list, so it is not affected.
                job = JobTarget{};
                return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
            }
            return RD_OK;
        }
        // What remains is a job begun with single lines, which takes no raw blocks.
        if (job.mode != JobTarget::Stream)
            return RD_ERR_BUSY;
        k.state.directBytes.append(p, count);
        k.dirty = true;
        // A stream with a valid END line starts at once. One that ends in a wrong count or CRC
        // stays open and keeps collecting bytes.
        if (rdcam::endsWithValidJobEnd(k.state.directBytes))
            completeDirect(k);
        return RD_OK;
    });
}

// This call and those down to RD_wEnExIO only add a line to the current job and do nothing to the
// machine state. The name appears twice because CALL_SLOT keeps one slot per place of use, so the
// two must be the same.
RD_STATUS RD_wSetRefPointMode(int mode) { return jobCall("RD_wSetRefPointMode", CALL_SLOT("RD_wSetRefPointMode"), "i", mode); }
RD_STATUS RD_wSetAbsProcess() { return jobCall("RD_wSetAbsProcess", CALL_SLOT("RD_wSetAbsProcess"), ""); }
// Writes a line like the others; the job is started by finishing it or by RD_StrtSelDocument.
RD_STATUS RD_wStrtProcess() { return jobCall("RD_wStrtProcess", CALL_SLOT("RD_wStrtProcess"), ""); }
RD_STATUS RD_wSetFeedRepeat(int count, double distance) { return jobCall("RD_wSetFeedRepeat", CALL_SLOT("RD_wSetFeedRepeat"), "id", count, distance); }
RD_STATUS RD_wSetProcessTopLeft(double x, double y) { return jobCall("RD_wSetProcessTopLeft", CALL_SLOT("RD_wSetProcessTopLeft"), "dd", x, y); }
RD_STATUS RD_wSetProcessBottomRight(double x, double y) { return jobCall("RD_wSetProcessBottomRight", CALL_SLOT("RD_wSetProcessBottomRight"), "dd", x, y); }
RD_STATUS RD_wPListVel(int layer, double speed) { return jobCall("RD_wPListVel", CALL_SLOT("RD_wPListVel"), "id", layer, speed); }
RD_STATUS RD_wPListMinP(int layer, int tube, double power) { return jobCall("RD_wPListMinP", CALL_SLOT("RD_wPListMinP"), "iid", layer, tube, power); }
RD_STATUS RD_wPListMaxP(int layer, int tube, double power) { return jobCall("RD_wPListMaxP", CALL_SLOT("RD_wPListMaxP"), "iid", layer, tube, power); }
// The colour is written as a plain decimal number: layer 0 with colour 255 gives "wPListColor 0
// 255".
RD_STATUS RD_wPListColor(int layer, int colour) { return jobCall("RD_wPListColor", CALL_SLOT("RD_wPListColor"), "ii", layer, colour); }
RD_STATUS RD_wPListMaxLayer(int layer) { return jobCall("RD_wPListMaxLayer", CALL_SLOT("RD_wPListMaxLayer"), "i", layer); }
RD_STATUS RD_wArrayStrt(int layer) { return jobCall("RD_wArrayStrt", CALL_SLOT("RD_wArrayStrt"), "i", layer); }
RD_STATUS RD_wArrayMinPoint(double x, double y) { return jobCall("RD_wArrayMinPoint", CALL_SLOT("RD_wArrayMinPoint"), "dd", x, y); }
RD_STATUS RD_wArrayMaxPoint(double x, double y) { return jobCall("RD_wArrayMaxPoint", CALL_SLOT("RD_wArrayMaxPoint"), "dd", x, y); }
RD_STATUS RD_wSetWorkMode(int mode) { return jobCall("RD_wSetWorkMode", CALL_SLOT("RD_wSetWorkMode"), "i", mode); }
RD_STATUS RD_wSetLayerNum(int layer) { return jobCall("RD_wSetLayerNum", CALL_SLOT("RD_wSetLayerNum"), "i", layer); }
RD_STATUS RD_wSetLayerDevice(int device) { return jobCall("RD_wSetLayerDevice", CALL_SLOT("RD_wSetLayerDevice"), "i", device); }
RD_STATUS RD_wLaserOn(double value) { return jobCall("RD_wLaserOn", CALL_SLOT("RD_wLaserOn"), "d", value); }
RD_STATUS RD_wLaserOff(double value) { return jobCall("RD_wLaserOff", CALL_SLOT("RD_wLaserOff"), "d", value); }
RD_STATUS RD_wLaserOn2(double value) { return jobCall("RD_wLaserOn2", CALL_SLOT("RD_wLaserOn2"), "d", value); }
RD_STATUS RD_wLaserOff2(double value) { return jobCall("RD_wLaserOff2", CALL_SLOT("RD_wLaserOff2"), "d", value); }
RD_STATUS RD_wEnLaserTube(int tube1, int tube2) { return jobCall("RD_wEnLaserTube", CALL_SLOT("RD_wEnLaserTube"), "ii", tube1, tube2); }
RD_STATUS RD_wSetLayerBlower(int on) { return jobCall("RD_wSetLayerBlower", CALL_SLOT("RD_wSetLayerBlower"), "i", on); }
RD_STATUS RD_ExwSetMinPower(double p1, double p2, int mode) { return jobCall("RD_ExwSetMinPower", CALL_SLOT("RD_ExwSetMinPower"), "ddi", p1, p2, mode); }
RD_STATUS RD_ExwSetMaxPower(double p1, double p2, int mode) { return jobCall("RD_ExwSetMaxPower", CALL_SLOT("RD_ExwSetMaxPower"), "ddi", p1, p2, mode); }
RD_STATUS RD_wArrayEnd() { return jobCall("RD_wArrayEnd", CALL_SLOT("RD_wArrayEnd"), ""); }
RD_STATUS RD_wMoveTo(double x, double y) { return jobCall("RD_wMoveTo", CALL_SLOT("RD_wMoveTo"), "dd", x, y); }
RD_STATUS RD_wMoveTo_Short(double x, double y) { return jobCall("RD_wMoveTo_Short", CALL_SLOT("RD_wMoveTo_Short"), "dd", x, y); }
RD_STATUS RD_wLineTo(double x, double y) { return jobCall("RD_wLineTo", CALL_SLOT("RD_wLineTo"), "dd", x, y); }
RD_STATUS RD_ExwSetImdPower(double p1, double p2, int mode) { return jobCall("RD_ExwSetImdPower", CALL_SLOT("RD_ExwSetImdPower"), "ddi", p1, p2, mode); }
RD_STATUS RD_ExwSetEndPower(double p1, double p2, int mode) { return jobCall("RD_ExwSetEndPower", CALL_SLOT("RD_ExwSetEndPower"), "ddi", p1, p2, mode); }
RD_STATUS RD_wSetAxisVel(double speed) { return jobCall("RD_wSetAxisVel", CALL_SLOT("RD_wSetAxisVel"), "d", speed); }
RD_STATUS RD_wAxisMove(short axis, double distance, double reserved, int mode)
{
    return jobCall("RD_wAxisMove", CALL_SLOT("RD_wAxisMove"), "iddi", axis, distance, reserved, mode);
}
// Goes into the job, whereas RD_SetEngVel sets the speed in the controller's state.
RD_STATUS RD_wSetForceEngVel(double speed) { return jobCall("RD_wSetForceEngVel", CALL_SLOT("RD_wSetForceEngVel"), "d", speed); }
// The delay is only recorded; the call itself does not wait for it.
RD_STATUS RD_wAddDelay(int microseconds) { return jobCall("RD_wAddDelay", CALL_SLOT("RD_wAddDelay"), "i", microseconds); }
RD_STATUS RD_wEnExIO(int io1, int io2, int io3, int io4) { return jobCall("RD_wEnExIO", CALL_SLOT("RD_wEnExIO"), "iiii", io1, io2, io3, io4); }

// The parameter calls have a fixed order on each connection: upload a block, read or change its
// values, then download it. Without the download, changes stay in the copy and are lost at the
// next RD_Open or upload.
RD_STATUS RD_UploadVendorPara() { return uploadBlock(true); }
RD_STATUS RD_UploadUserPara() { return uploadBlock(false); }
RD_STATUS RD_DownloadVendorPara() { return downloadBlock(true); }
RD_STATUS RD_DownloadUserPara() { return downloadBlock(false); }

RD_STATUS RD_GetMachinePara(int id, double* value)
{
    Call call("RD_GetMachinePara");
    call.i(id);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (value == nullptr)
            return RD_ERR_ARGUMENT;
        const bool vendor = id < 4096;
        // Before the upload, an id the controller knows gets RD_ERR_NOT_UPLOADED and an unknown
        // one RD_ERR_NOT_FOUND, so the caller can tell whether uploading would help.
        if (!(vendor ? k.vendorUploaded : k.userUploaded))
            return k.state.params.count(id) != 0 ? RD_ERR_NOT_UPLOADED : RD_ERR_NOT_FOUND;
        const std::map<int, double>& copy = vendor ? k.vendorCopy : k.userCopy;
        auto it = copy.find(id);
        if (it == copy.end())
            return RD_ERR_NOT_FOUND;
        // A reply set for this id hides the copy's value when reading, even after
        // RD_SetMachinePara. The copy keeps its own value, and that is what a download writes.
        const auto reply = k.replies.find(id);
        *value = reply != k.replies.end() ? reply->second : it->second;
        return RD_OK;
    });
}

RD_STATUS RD_SetMachinePara(int id, double value)
{
    Call call("RD_SetMachinePara");
    call.i(id).d(value);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        const bool vendor = id < 4096;
        if (!(vendor ? k.vendorUploaded : k.userUploaded))
            return k.state.params.count(id) != 0 ? RD_ERR_NOT_UPLOADED : RD_ERR_NOT_FOUND;
        std::map<int, double>& copy = vendor ? k.vendorCopy : k.userCopy;
        auto it = copy.find(id);
        // Only ids present in the copy can be changed, so this call cannot add a parameter. The id
        // is checked before the value, so an unknown id with nan reports the id.
        if (it == copy.end())
            return RD_ERR_NOT_FOUND;
        // A controller parameter is a number: nan or inf is refused here,
        // before it could reach the controller's store.
        if (!std::isfinite(value))
            return RD_ERR_ARGUMENT;
        it->second = value;
        return RD_OK;
    });
}

RD_STATUS RD_UpdateParam()
{
    Call call("RD_UpdateParam");
    return call.run([](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        rdcam::VirtualCounters& c = k.state.counters;
        const rdcam::VirtualCounters& p = k.pending.values;
        const bool* set = k.pending.set;
        // Only staged counters are replaced; the others keep the controller's current values.
        if (set[0]) c.open = p.open;
        if (set[1]) c.work = p.work;
        if (set[2]) c.laser = p.laser;
        if (set[3]) c.preWork = p.preWork;
        if (set[4]) c.workNum = p.workNum;
        if (set[5]) c.xLength = p.xLength;
        if (set[6]) c.yLength = p.yLength;
        // Clears the values and flags together, so a second call applies nothing again. This
        // happens before saving, so if the save fails the staged values are already used up,
        // though the counters in memory have changed.
        k.pending = rdcam::core::PendingCounters{};
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

RD_STATUS RD_GetTotalOpenTime(int* seconds)
{
    return readCounter("RD_GetTotalOpenTime", seconds, [](const rdcam::VirtualCounters& c) { return c.open; });
}
RD_STATUS RD_GetTotalWorkTime(int* seconds)
{
    return readCounter("RD_GetTotalWorkTime", seconds, [](const rdcam::VirtualCounters& c) { return c.work; });
}
RD_STATUS RD_GetTotalLaserWorkTime(int* seconds)
{
    return readCounter("RD_GetTotalLaserWorkTime", seconds, [](const rdcam::VirtualCounters& c) { return c.laser; });
}
RD_STATUS RD_GetTotalWorkNum(int* count)
{
    return readCounter("RD_GetTotalWorkNum", count, [](const rdcam::VirtualCounters& c) { return c.workNum; });
}
RD_STATUS RD_GetPreWorkTime(int* milliseconds)
{
    return readCounter("RD_GetPreWorkTime", milliseconds, [](const rdcam::VirtualCounters& c) { return c.preWork; });
}

RD_STATUS RD_GetTotalWorkLength(int axis, double* length)
{
    Call call("RD_GetTotalWorkLength");
    call.i(axis);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (length == nullptr)
            return RD_ERR_ARGUMENT;
        // Lengths exist for X as 1 and Y as 2 only, although the machine has four axes.
        if (axis != 1 && axis != 2)
            return RD_ERR_NOT_FOUND;
        *length = axis == 1 ? k.state.counters.xLength : k.state.counters.yLength;
        return RD_OK;
    });
}

RD_STATUS RD_GetManiboardVer(char* version)
{
    Call call("RD_GetManiboardVer");
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        if (version == nullptr)
            return RD_ERR_ARGUMENT;
        copyText(k.state.version, version);
        return RD_OK;
    });
}

// The second argument picks the counter by stageCounter's numbering, in which 0 is open time and 4
// the number of jobs. The new value takes effect with RD_UpdateParam.
RD_STATUS RD_SetTotalOpenTime(int seconds) { return stageCounter("RD_SetTotalOpenTime", 0, seconds); }
RD_STATUS RD_SetTotalWorkTime(int seconds) { return stageCounter("RD_SetTotalWorkTime", 1, seconds); }
RD_STATUS RD_SetTotalLaserWorkTime(int seconds) { return stageCounter("RD_SetTotalLaserWorkTime", 2, seconds); }
RD_STATUS RD_SetPreWorkTime(int milliseconds) { return stageCounter("RD_SetPreWorkTime", 3, milliseconds); }
RD_STATUS RD_SetTotalWorkNum(int count) { return stageCounter("RD_SetTotalWorkNum", 4, count); }

RD_STATUS RD_ZeroTotalWorkLength()
{
    Call call("RD_ZeroTotalWorkLength");
    return call.run([](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        // Stages a zero for both axes in the same way as the setters above, so the lengths read
        // unchanged until RD_UpdateParam.
        k.pending.values.xLength = k.pending.values.yLength = 0.0;
        k.pending.set[5] = k.pending.set[6] = true;
        return RD_OK;
    });
}

RD_STATUS RD_IsValidUPDFile(const char* path)
{
    Call call("RD_IsValidUPDFile");
    call.text(path);
    return call.run([&](Core&) -> RD_STATUS {
        std::string bytes;
        // Works without a connection, and separates unreadable from invalid files as
        // RD_IsValidUFile does.
        if (!readFile(path, bytes))
            return RD_ERR_FILE;
        return rdcam::checkUpdateFile(bytes, nullptr, nullptr) ? RD_OK : RD_ERR_INVALID;
    });
}

RD_STATUS RD_Upgrade(const char* path)
{
    Call call("RD_Upgrade");
    call.text(path);
    return call.run([&](Core& k) -> RD_STATUS {
        if (RD_STATUS s = needConnection(k))
            return s;
        std::string bytes;
        if (!readFile(path, bytes))
            return RD_ERR_FILE;
        std::string version;
        if (!rdcam::checkUpdateFile(bytes, &version, nullptr))
            return RD_ERR_INVALID;
        // Checked last, so a bad file is reported even while a job runs. A paused machine counts
        // as busy too.
        if (rdcam::core::isRunning(k) || k.state.status[0] != 0 || k.state.status[1] != 0)
            return RD_ERR_BUSY;
        // Installing an update changes nothing but the version text that RD_GetManiboardVer
        // returns; the other lines of the file count only for its CRC.
        k.state.version = version;
        return rdcam::core::save(k) ? RD_OK : RD_ERR_FILE;
    });
}

} // extern "C"
