#include "platform/atomic_file.h"

#include "platform/local_time.h"
#include "platform/path_map.h"
#include "platform/standard_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

namespace {

struct SyncState {
    std::mutex mutex;
    int depth = 0;
    std::set<std::string> pending;
    std::vector<std::string> failed;  // flushed at a scope's end and failed, not told yet
};

SyncState& syncState()
{
    static SyncState* state = new SyncState;  // lives to the end of the process
    return *state;
}

int stageFault(const std::string& path, WriteStage stage);

// Flushes a replaced file to the disk; its errno when that failed (a file
// no longer there has nothing to flush).
int flushFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int err = stageFault(path, WriteStage::Flush);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    ::close(fd);
    return err;
}

struct FaultState {
    std::mutex mutex;
    std::function<int(const std::string&, WriteStage)> fault;
    std::atomic<bool> set{false};
};

FaultState& faultState()
{
    static FaultState* state = new FaultState;  // lives to the end of the process
    return *state;
}

int stageFault(const std::string& path, WriteStage stage)
{
    FaultState& state = faultState();
    if (!state.set)
        return 0;
    std::function<int(const std::string&, WriteStage)> fault;
    {
        std::lock_guard lock(state.mutex);
        fault = state.fault;
    }
    return fault ? fault(path, stage) : 0;
}

// Writes all the bytes; false with errno set. A write that takes no byte
// is a full disk.
bool writeAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether the regular file `path` of `size` bytes holds exactly `bytes`.
bool holdsBytes(const std::string& path, off_t size, std::string_view bytes)
{
    if (size < 0 || static_cast<size_t>(size) != bytes.size())
        return false;
    std::string old;
    const int err = errno;
    const bool same = readWholeFile(path, old) && old == bytes;
    errno = err;
    return same;
}

// Whether the folder holding the link `name` is in the process file
// system, whose links name open files ("pipe:[N]", a file seen from
// another mount) rather than paths to replace.
bool inProcessFileSystem(const std::string& name)
{
    struct statfs fs {};
    return ::statfs(parentFolder(name).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The end of the chain of links of `path` (see writeTargetOf); `opened`
// tells whether a link on the way names an open file.
bool followLinks(const std::string& path, std::string& target, bool& opened)
{
    opened = false;
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n <= 0)
            return true;
        if (!opened)
            opened = inProcessFileSystem(target);
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            const size_t slash = target.find_last_of('/');
            link = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = link;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    return true;
}

// How a write of `path` lands. A file that is there and is neither a
// regular file nor a folder (a device such as the null device, a FIFO, a
// socket, the pipe or terminal of standard output), or any file reached
// through a link that names an open file (/dev/stdout), has no earlier file
// to keep: it is written into directly (`direct`, with its stat in `st`),
// by its own name, and never replaced. Anything else is replaced at the end
// of its links (`target`). False with errno set.
bool writeKindOf(const std::string& path, std::string& target, bool& direct, struct stat& st)
{
    direct = false;
    bool opened = false;
    if (!followLinks(path, target, opened))
        return false;
    if (::stat(path.c_str(), &st) != 0) {
        // A name through an open file's link that leads nowhere (a closed
        // descriptor) has nowhere to put a new file.
        return !opened;
    }
    direct = !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || opened);
    return true;
}

// A descriptor of this process's standard output or error when that is the
// file `st` (a socket, which cannot be opened by name).
int duplicateStandardStream(const struct stat& st)
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own {};
        if (::fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino)
            return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    errno = ENXIO;
    return -1;
}

// Writes all the bytes into a file written directly. A pipe or socket
// whose reader has gone answers EPIPE, as any failed write, instead of
// ending the process with SIGPIPE.
bool writeIntoDirect(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    const bool ok = writeAll(fd, data, size);
    const int err = errno;
    if (!ok && err == EPIPE && !wasPending) {
        // The signal the write raised is taken back before it is unblocked.
        const struct timespec now {};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = err;
    return ok;
}

// The name (a mkstemp template) of the new file written beside the file
// `name` of `folder`: ".NAME.XXXXXX", with NAME cut short (at a character's
// start) where the folder's file system would not take the whole: any name
// it takes can be replaced. mkstemp keeps it unique.
std::string besideName(const std::string& name, const std::string& folder)
{
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = static_cast<size_t>(longest > 16 ? longest : 255) - std::strlen("..XXXXXX");
    size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return "." + name.substr(0, keep) + ".XXXXXX";
}

// The folder of the files that hold what is written into a file written
// directly until it is complete.
std::string scratchFolder()
{
    const std::string folder = platform::programFolder() + "Tmp";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

} // namespace

void setWriteStageFault(std::function<int(const std::string& path, WriteStage stage)> fault)
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    state.set = static_cast<bool>(fault);
    state.fault = std::move(fault);
}

void setWriteFault(std::function<int(const std::string& path)> fault)
{
    if (!fault) {
        setWriteStageFault(nullptr);
        return;
    }
    setWriteStageFault([fault = std::move(fault)](const std::string& path, WriteStage stage) {
        return stage == WriteStage::Write ? fault(path) : 0;
    });
}

bool writeFaultSet()
{
    return faultState().set;
}

int writeFault(const std::string& path)
{
    return stageFault(path, WriteStage::Write);
}

DeferredFileSync::DeferredFileSync()
{
    SyncState& state = syncState();
    std::lock_guard lock(state.mutex);
    ++state.depth;
}

DeferredFileSync::~DeferredFileSync()
{
    SyncState& state = syncState();
    std::set<std::string> files;
    {
        std::lock_guard lock(state.mutex);
        if (--state.depth > 0)
            return;
        files.swap(state.pending);
    }
    std::vector<std::string> failed;
    for (const std::string& path : files)
        if (flushFile(path) != 0)
            failed.push_back(path);
    std::lock_guard lock(state.mutex);
    state.failed.insert(state.failed.end(), failed.begin(), failed.end());
}

std::vector<std::string> flushPendingFiles()
{
    SyncState& state = syncState();
    std::set<std::string> files;
    std::vector<std::string> failed;
    {
        std::lock_guard lock(state.mutex);
        files.swap(state.pending);
        failed.swap(state.failed);
    }
    for (const std::string& path : files)
        if (flushFile(path) != 0)
            failed.push_back(path);
    return failed;
}

size_t pendingFileSyncs()
{
    SyncState& state = syncState();
    std::lock_guard lock(state.mutex);
    return state.pending.size();
}

FolderLock::FolderLock(const std::string& folder)
{
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

std::string parentFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool readWholeFile(const std::string& path, std::string& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        st.st_size = 0;
    } else if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return false;
    }
    // Read into the string itself, sized from the file and grown while the
    // file grows under us.
    bytes.clear();
    size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
    size_t have = 0;
    for (;;) {
        if (bytes.size() < have + 1)
            bytes.resize(std::max(want, have * 2));
        ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            errno = err;
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    ::close(fd);
    return true;
}

bool writeTargetOf(const std::string& path, std::string& target)
{
    bool opened = false;
    return followLinks(path, target, opened);
}

bool writesDirectly(const std::string& path)
{
    const int err = errno;
    std::string target;
    bool direct = false;
    struct stat st {};
    const bool known = writeKindOf(path, target, direct, st);
    errno = err;
    return known && direct;
}

bool isReadOnlyFile(const std::string& path)
{
    std::string target;
    if (!writeTargetOf(path, target))
        return false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int err = errno;
    const bool readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0;
    errno = err;
    return readOnly;
}

bool replaceFile(const std::string& path, std::string_view bytes, int mode)
{
    ReplaceOptions options;
    options.mode = mode;
    return replaceFile(path, bytes, options);
}

bool replaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options)
{
    // The links of the name stay; the file they lead to is replaced, in its
    // own folder (a rename cannot cross file systems). A file written
    // directly is never read: reading a FIFO or a terminal would take its
    // bytes or wait.
    std::string target;
    bool direct = false;
    struct stat old {};
    if (!writeKindOf(path, target, direct, old))
        return false;
    if (!direct && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        holdsBytes(target, old.st_size, bytes)) {
        // The same content again: nothing is written and the file keeps
        // its time (only permissions asked for are set, never on a file made
        // read-only). A read-only file that already holds the bytes is no
        // failure: there is nothing to save into it.
        if (!isReadOnlyFile(target) && options.mode >= 0 &&
            (old.st_mode & 07777) != (static_cast<mode_t>(options.mode) & 07777) &&
            ::chmod(target.c_str(), static_cast<mode_t>(options.mode) & 07777) != 0)
            return false;
        return true;
    }
    ReplacingFile file;
    if (!file.open(path, options.mode, options.waitForReader))
        return false;
    if (!file.write(bytes.data(), bytes.size()))
        return false;
    return file.commit(options.flush);
}

namespace {

// The name a copy of the file at `path` begins with, and the folder both
// stand in ("/"-ended).
std::pair<std::string, std::string> copyPrefix(const std::string& path, const std::string& tag)
{
    const std::string folder = parentFolder(path);
    const size_t slash = path.find_last_of('/');
    return {folder == "/" ? std::string("/") : folder + "/",
            (slash == std::string::npos ? path : path.substr(slash + 1)) + "." + tag + "-"};
}

} // namespace

std::vector<std::string> copiesAside(const std::string& path, const std::string& tag)
{
    const auto [base, prefix] = copyPrefix(path, tag);
    std::vector<std::string> copies;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(parentFolder(path), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.is_regular_file(ec))
            copies.push_back(base + name);
    }
    return copies;
}

std::string keepCopyAside(const std::string& path, const std::string& bytes, const std::string& tag)
{
    // One copy per damage: a copy of the same bytes (made at an earlier
    // start) is the copy.
    for (const std::string& copy : copiesAside(path, tag)) {
        std::error_code ec;
        std::string kept;
        if (std::filesystem::file_size(copy, ec) == bytes.size() && !ec && readWholeFile(copy, kept) && kept == bytes)
            return copy;
    }
    const auto [base, prefix] = copyPrefix(path, tag);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const std::string first = base + prefix + stamp;
    std::string copy = first;
    struct stat st {};
    for (int n = 2; ::lstat(copy.c_str(), &st) == 0; ++n) {
        if (n >= 1000) {
            errno = EEXIST;
            return std::string();
        }
        copy = first + "-" + std::to_string(n);
    }
    if (!replaceFile(copy, bytes))
        return std::string();
    return copy;
}

ReplacingFile::~ReplacingFile()
{
    abandon();
}

bool ReplacingFile::open(const std::string& path, int mode, bool waitForReader)
{
    abandon();
    m_target.clear();
    std::string target;
    bool direct = false;
    struct stat old {};
    if (!writeKindOf(path, target, direct, old))
        return false;
    if (direct)
        return openDirect(path, old, waitForReader);
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT)
        return false;
    if (existed) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(old.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // A file its user made read-only is not replaced behind their back
        // (a rename would need only the folder's permission).
        if (isReadOnlyFile(target)) {
            errno = EACCES;
            return false;
        }
    }

    const std::string folder = parentFolder(target);
    const size_t slash = target.find_last_of('/');
    const std::string tmpl = (folder == "/" ? std::string("/") : folder + "/") +
                             besideName(slash == std::string::npos ? target : target.substr(slash + 1), folder);
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const int fd = ::mkstemp(buf.data());
    if (fd < 0)
        return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_fd = fd;
    m_temp = buf.data();
    m_target = target;

    mode_t bits;
    if (mode >= 0) {
        bits = static_cast<mode_t>(mode) & 07777;
    } else if (existed) {
        bits = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        bits = 0666 & ~mask;
    }
    // The owner and group of the file replaced, where this user may give
    // them (otherwise the new file is this user's).
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, bits) != 0) {
        const int err = errno;
        abandon();
        errno = err;
        return false;
    }
    return true;
}

bool ReplacingFile::openDirect(const std::string& path, const struct stat& st, bool waitForReader)
{
    // Opened by its own name, as the system follows it (a link read by
    // hand may name no path, "pipe:[N]"); never created, and nothing of its
    // owner or permissions changes. A regular file reached that way (another
    // descriptor sent to a file) gets the bytes after what it holds. The
    // process's own standard output is written through the descriptor it was
    // given (its own lines go elsewhere from then on, see
    // standard_output.h): a file opened by ">" gets the bytes where that
    // descriptor stands, and nothing the program prints later lands on them.
    int direct;
    bool regular = S_ISREG(st.st_mode);
    if (claimStandardOutputIf(path)) {
        direct = duplicateGivenStandardOutput();
        struct stat given {};
        if (direct >= 0 && ::fstat(direct, &given) == 0)
            regular = S_ISREG(given.st_mode);
    } else {
        const bool noWait = !waitForReader && S_ISFIFO(st.st_mode);
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_APPEND : 0) | (noWait ? O_NONBLOCK : 0);
        do {
            direct = ::open(path.c_str(), flags);
        } while (direct < 0 && errno == EINTR);
        // Once open, the writes wait for the reader as usual.
        if (direct >= 0 && noWait)
            ::fcntl(direct, F_SETFL, ::fcntl(direct, F_GETFL) & ~O_NONBLOCK);
        if (direct < 0 && errno == ENXIO && S_ISSOCK(st.st_mode))
            direct = duplicateStandardStream(st);
    }
    if (direct < 0)
        return false;
    // The bytes gather in a file of the program's own until commit, so that
    // a writer may seek, read back or open it by name, and a write that
    // fails puts nothing into the target.
    std::string tmpl = scratchFolder() + "/output.XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        const int err = errno;
        ::close(direct);
        errno = err;
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_fd = fd;
    m_temp = tmpl;
    m_target = path;
    m_direct = direct;
    m_directRegular = regular;
    return true;
}

bool ReplacingFile::commitDirect(bool flush)
{
    auto fail = [this](int err) {
        abandon();
        errno = err;
        return false;
    };
    // The bytes are read by the new file's name: a library given that name
    // may have put a file of its own there.
    const int closed = ::close(m_fd) != 0 && errno != EINTR ? errno : 0;
    m_fd = -1;
    if (closed != 0)
        return fail(closed);
    const int in = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(errno);
    char buffer[65536];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        if (!writeIntoDirect(m_direct, buffer, static_cast<size_t>(n))) {
            err = errno;
            break;
        }
    }
    ::close(in);
    if (err != 0)
        return fail(err);
    // Flushed now even inside a deferred scope: a later flush would open
    // the target by name again. A pipe, a terminal or a device that keeps
    // nothing cannot be flushed, and that is no failure.
    if (flush) {
        if (const int fault = stageFault(m_target, WriteStage::Flush))
            return fail(fault);
        if (::fsync(m_direct) != 0 && (m_directRegular || (errno != EINVAL && errno != EROFS)))
            return fail(errno);
    }
    const int closeError = ::close(m_direct) != 0 && errno != EINTR ? errno : 0;
    m_direct = -1;
    if (const int fault = stageFault(m_target, WriteStage::Close))
        return fail(fault);
    if (closeError != 0)
        return fail(closeError);
    abandon();  // the scratch file goes
    return true;
}

bool ReplacingFile::write(const void* data, size_t size)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    if (const int err = stageFault(m_target, WriteStage::Write)) {
        // A disk that fills up takes part of the file first.
        writeAll(m_fd, bytes, size / 2);
        setFailed(err);
        errno = err;
        return false;
    }
    if (!writeAll(m_fd, bytes, size)) {
        setFailed(errno);
        return false;
    }
    return true;
}

bool ReplacingFile::commit(bool flush)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    auto fail = [this](int err) {
        abandon();
        errno = err;
        return false;
    };
    if (m_failed != 0)
        return fail(m_failed);
    if (m_direct >= 0)
        return commitDirect(flush);
    // Inside a deferred scope the flush waits for the scope's end.
    bool deferred = false;
    if (flush) {
        std::lock_guard lock(syncState().mutex);
        deferred = syncState().depth > 0;
    }
    if (flush && !deferred) {
        if (const int err = stageFault(m_target, WriteStage::Flush))
            return fail(err);
        if (::fsync(m_fd) != 0)
            return fail(errno);
    }
    const int closeError = ::close(m_fd) != 0 && errno != EINTR ? errno : 0;
    m_fd = -1;
    if (const int err = stageFault(m_target, WriteStage::Close))
        return fail(err);
    if (closeError != 0)
        return fail(closeError);
    if (const int err = stageFault(m_target, WriteStage::Rename))
        return fail(err);
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return fail(errno);
    m_temp.clear();
    if (deferred) {
        std::lock_guard lock(syncState().mutex);
        // The scope may have ended meanwhile: then flush at once.
        if (syncState().depth > 0) {
            syncState().pending.insert(m_target);
            return true;
        }
    }
    if (deferred) {
        if (const int err = flushFile(m_target)) {
            errno = err;
            return false;
        }
    }
    return true;
}

void ReplacingFile::abandon()
{
    const int err = errno;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    if (m_direct >= 0)
        ::close(m_direct);
    m_direct = -1;
    m_failed = 0;
    errno = err;
}

} // namespace platform
