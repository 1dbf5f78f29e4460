#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

namespace {

struct SyncState {
    std::mutex mutex;
    int depth = 0;
    std::set<std::string> pending;
};

SyncState& syncState()
{
    static SyncState* state = new SyncState;  // lives to the end of the process
    return *state;
}

void flushFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

struct FaultState {
    std::mutex mutex;
    std::function<int(const std::string&)> fault;
    std::atomic<bool> set{false};
};

FaultState& faultState()
{
    static FaultState* state = new FaultState;  // lives to the end of the process
    return *state;
}

} // namespace

void setWriteFault(std::function<int(const std::string& path)> fault)
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    state.set = static_cast<bool>(fault);
    state.fault = std::move(fault);
}

bool writeFaultSet()
{
    return faultState().set;
}

int writeFault(const std::string& path)
{
    FaultState& state = faultState();
    if (!state.set)
        return 0;
    std::function<int(const std::string&)> fault;
    {
        std::lock_guard lock(state.mutex);
        fault = state.fault;
    }
    return fault ? fault(path) : 0;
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
    for (const std::string& path : files)
        flushFile(path);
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

bool replaceFile(const std::string& path, std::string_view bytes, int newMode)
{
    std::string folder = parentFolder(path);
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl = (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    int fd = ::mkstemp(buf.data());
    if (fd < 0)
        return false;
    std::string tmpPath(buf.data());

    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmpPath.c_str());
        errno = err;
        return false;
    };

    struct stat st;
    mode_t mode;
    if (newMode >= 0) {
        mode = static_cast<mode_t>(newMode) & 07777;
    } else if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);

    if (const int err = writeFault(path))
        return fail(err);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // Inside a deferred scope the flush waits for the scope's end.
    bool deferred;
    {
        std::lock_guard lock(syncState().mutex);
        deferred = syncState().depth > 0;
    }
    if (!deferred && ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpPath.c_str());
        errno = err;
        return false;
    }
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpPath.c_str());
        errno = err;
        return false;
    }
    if (deferred) {
        std::lock_guard lock(syncState().mutex);
        // The scope may have ended meanwhile: then flush at once.
        if (syncState().depth > 0) {
            syncState().pending.insert(path);
            return true;
        }
    }
    if (deferred)
        flushFile(path);
    return true;
}

} // namespace platform
