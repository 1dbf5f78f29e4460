#include "platform/standard_output.h"

#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_mutex;
bool g_apart = false;
bool g_taken = false;

// Whether the link `link` is this process's descriptor 1 in the process
// file system (/proc/self/fd/1, /dev/fd/1, a thread's own view of it).
bool isOwnDescriptorOne(const std::string& link)
{
    const size_t slash = link.find_last_of('/');
    if ((slash == std::string::npos ? link : link.substr(slash + 1)) != "1")
        return false;
    char* resolved = ::realpath(parentFolder(link).c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    const std::string folder = resolved;
    std::free(resolved);
    const std::string own = "/proc/" + std::to_string(::getpid());
    if (folder == own + "/fd")
        return true;
    return folder.rfind(own + "/task/", 0) == 0 && folder.size() > 3 &&
           folder.compare(folder.size() - 3, 3, "/fd") == 0;
}

} // namespace

void keepOutputApart()
{
    std::lock_guard lock(g_mutex);
    g_apart = true;
}

bool namesStandardOutput(const std::string& path)
{
    const int err = errno;
    std::string at = path;
    bool named = false;
    for (int hops = 0; hops < 40 && !named; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (isOwnDescriptorOne(at)) {
            named = true;
            break;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n <= 0)
            break;
        link.resize(static_cast<size_t>(n));
        if (link[0] != '/') {
            const size_t slash = at.find_last_of('/');
            link = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + link;
        }
        at = link;
    }
    if (!named) {
        // The pipe, FIFO, socket or terminal itself, by another name.
        struct stat st {};
        struct stat given {};
        const int fd = STDOUT_FILENO;
        named = ::stat(path.c_str(), &st) == 0 && ::fstat(fd, &given) == 0 && st.st_dev == given.st_dev &&
                st.st_ino == given.st_ino &&
                (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd) == 1));
    }
    errno = err;
    return named;
}

bool claimStandardOutputIf(const std::string& path)
{
    if (!namesStandardOutput(path))
        return false;
    const int err = errno;
    std::lock_guard lock(g_mutex);
    if (g_apart && !g_taken) {
        // What was printed so far stays where it went. The program's stream
        // then writes to standard error, a line at a time; descriptor 1
        // stays the standard output the process was given, so that every
        // name of it still leads there.
        std::fflush(stdout);
        const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        std::FILE* lines = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (lines != nullptr) {
            std::setvbuf(lines, nullptr, _IOLBF, BUFSIZ);
            stdout = lines;
            g_taken = true;
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    errno = err;
    return true;
}

int duplicateGivenStandardOutput()
{
    return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
}

} // namespace platform
