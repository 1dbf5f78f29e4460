/*
 * Starts programs from an argument vector, waits for them with an optional time limit while
 * collecting their output, and opens documents through xdg-open. runProcess waits in one loop on
 * the calling thread, which both drains the pipe and watches for the child's end. ShellExecuteW
 * asks an installed hook first; without one it checks the verb, the target and PATH, then leaves
 * runProcess to a detached thread. The hook is shared between threads, so it is read and swapped
 * under a mutex.
 */
#include "platform/process.h"

#include "platform/codepage.h"
#include "platform/local_time.h"
#include "platform/path_map.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

ProcessResult runProcess(const std::vector<std::string>& argv, DWORD timeoutMs, std::string* output)
{
    ProcessResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = EINVAL;
        return result;
    }
    // These pointers refer into argv's own strings, so argv must stay unchanged until the spawn
    // call returns.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Both ends close on exec; the child keeps only the duplicate made as its standard output,
    // which does not inherit that flag.
    if (output != nullptr && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and its own process
    // group, so a time-out can end it and whatever it started.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child's pid its group id as well, which the kill of -pid below depends on.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // While the parent held a write end, the read below would never see the end of the output.
    if (output != nullptr)
        ::close(pipeFds[1]);
    if (rc != 0) {
        if (output != nullptr)
            ::close(pipeFds[0]);
        result.error = rc;
        return result;
    }
    result.started = true;

    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    bool reaped = false;
    int readFd = output != nullptr ? pipeFds[0] : -1;
    // Ends only when the child is reaped and the pipe is closed, so output still buffered at its
    // exit is collected.
    for (;;) {
        if (!reaped) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid)
                reaped = true;
        }
        if (reaped && readFd < 0)
            break;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Only an unreaped child is killed, since a reaped pid may already belong to another
        // process.
        if (!reaped && timeoutMs != INFINITE && elapsed.count() >= static_cast<long long>(timeoutMs)) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            reaped = true;
            result.timedOut = true;
            if (readFd >= 0) {
                ::close(readFd);
                readFd = -1;
            }
            break;
        }
        if (readFd >= 0) {
            pollfd p{readFd, POLLIN, 0};
            // The wait is capped at 10 ms so that the exit and time checks come round again.
            if (::poll(&p, 1, 10) > 0) {
                char buffer[4096];
                ssize_t n = ::read(readFd, buffer, sizeof buffer);
                if (n > 0)
                    output->append(buffer, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) {
                    ::close(readFd);
                    readFd = -1;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // After a time-out exitCode stays -1; otherwise exit 3 gives 3 and death by signal 9 gives
    // 137.
    if (!result.timedOut) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

} // namespace platform

namespace {
bool inPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t pos = 0;
    // For "/a:/b" this tries /a, then /b; after the last part pos is size() + 1, which ends the
    // loop.
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(pos, end - pos);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}
} // namespace

namespace {

std::mutex g_shellHookMutex;
platform::ShellOpenHook g_shellHook;

} // namespace

platform::ShellOpenHook platform::setShellOpenHook(ShellOpenHook hook)
{
    std::lock_guard lock(g_shellHookMutex);
    std::swap(g_shellHook, hook);
    return hook;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int)
{
    auto answer = [](INT_PTR v) { return reinterpret_cast<HINSTANCE>(v); };
    platform::ShellOpenHook hook;
    {
        // The hook is copied and then called without the lock, so it can call setShellOpenHook
        // itself without a deadlock.
        std::lock_guard lock(g_shellHookMutex);
        hook = g_shellHook;
    }
    if (hook)
        return answer(hook(verb != nullptr ? verb : L"", file != nullptr ? file : L"") ? 42 : SE_ERR_FNF);
    if (verb != nullptr && *verb != 0 && std::wstring(verb) != L"open")
        return answer(SE_ERR_NOASSOC);
    if (file == nullptr || *file == 0)
        return answer(SE_ERR_FNF);
    std::wstring target = file;
    std::string arg;
    // Addresses go on unchanged; anything else is mapped as a file name and must exist.
    if (target.find(L"://") != std::wstring::npos || target.rfind(L"mailto:", 0) == 0) {
        arg = platform::toUtf8(target);
    } else {
        arg = platform::mapPathForRead(target);
        struct stat st;
        if (::stat(arg.c_str(), &st) != 0)
            return answer(SE_ERR_FNF);
        // A name starting with '-' must not be taken for an option.
        if (!arg.empty() && arg[0] == '-')
            arg = "./" + arg;
    }
    // xdg-open returns at once for most desktops but may wait for the
    // program; it runs on a thread of its own so the caller never waits.
    if (!inPath("xdg-open"))
        return answer(SE_ERR_NOASSOC);
    std::vector<std::string> argv = {"xdg-open", arg};
    // The lambda holds its own copy of argv because the thread outlives this call.
    std::thread([argv] { platform::runProcess(argv, INFINITE); }).detach();
    return answer(42);
}
