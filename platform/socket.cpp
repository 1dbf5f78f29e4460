/*
 * Translates errno values into the WSA numbers and wraps the fcntl, setsockopt and poll calls on a
 * descriptor. Both waits pass through waitFor: off the windows' thread that is a single pollOnce,
 * on it a series of short ones with pumpPaint between them. No state is kept here, and descriptors
 * are neither opened nor closed.
 */
#include "platform/socket.h"

#include "platform/paint_pump.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace platform {

int socketErrorFromErrno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

bool setSocketBlocking(int fd, bool blocking)
{
    // The flags are read first because F_SETFL replaces the whole set; only O_NONBLOCK may change.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool setSocketTimeouts(int fd, int timeoutMs)
{
    if (timeoutMs < 0)
        timeoutMs = 0;
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us; tv_usec has to stay below one million.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

static int pollOnce(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // A negative time becomes 0, a plain check, because poll would take it as a wait without
        // end.
        int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        return n > 0 ? 1 : 0;
    }
}

static int waitFor(int fd, short events, int timeoutMs)
{
    if (!paintPumpRunsHere())
        return pollOnce(fd, events, timeoutMs);
    // On the windows' thread the wait keeps its time-out and the windows
    // repaint after every slice of it.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // left turns negative when a repaint outlasts the deadline; clamped to 0, one last check
        // is still made.
        const int slice = static_cast<int>(std::clamp<long long>(left, 0, PAINT_SLICE_MS));
        const int n = pollOnce(fd, events, slice);
        // With slices of 50 ms, say, a 120 ms wait polls for 50, 50 and at most 20, and the last
        // answer is returned without another repaint.
        if (n != 0 || left <= PAINT_SLICE_MS)
            return n;
        pumpPaint();
    }
}

int waitSocketReadable(int fd, int timeoutMs) { return waitFor(fd, POLLIN, timeoutMs); }
int waitSocketWritable(int fd, int timeoutMs) { return waitFor(fd, POLLOUT, timeoutMs); }

int socketPendingErrno(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so the error is reported once. If the read itself fails,
    // its own errno is returned instead.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

} // namespace platform
