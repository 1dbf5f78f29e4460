// Sockets: the numbered socket error codes the system reports and names, the
// mapping of this system's errno values onto them, and the few descriptor
// helpers (blocking mode, waiting for readiness) the TCP clients share.
#pragma once

#include <cstdint>

namespace platform {

// Socket error codes in the numbering the system's messages use.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSANOTINITIALISED = 10093;

// The socket error code of an errno value; 0 stays 0, an errno without a
// socket meaning maps to WSAEINVAL.
int socketErrorFromErrno(int errnoValue);

// Switches a descriptor between blocking and non-blocking mode.
bool setSocketBlocking(int fd, bool blocking);

// Sets the send and receive time-outs of a blocking socket (ms, 0: none).
bool setSocketTimeouts(int fd, int timeoutMs);

// Waits until the descriptor is readable (or writable) or the time passes.
// 1 ready (also on an error or hang-up condition, which the next call
// reports), 0 timed out, -1 poll failed. On the windows' thread the windows
// repaint while it waits (platform/paint_pump.h).
int waitSocketReadable(int fd, int timeoutMs);
int waitSocketWritable(int fd, int timeoutMs);

// The pending error of a socket (SO_ERROR) as an errno value.
int socketPendingErrno(int fd);

} // namespace platform
