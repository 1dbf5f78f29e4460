// Peers on loopback that are no controller, for the tests of what the
// program does when a controller does not answer as it should: one accepts
// and never answers, one accepts and closes at once, and one never accepts
// while one connection fills its queue, so that further connects hang (the
// system drops their requests until the connecting side gives up).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace testsupport {

class FakePeer {
public:
    enum Kind { Silent, Closing, Hanging };
    explicit FakePeer(Kind kind) : m_kind(kind)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, kind == Hanging ? 0 : 16);
        if (kind == Hanging) {
            m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
            return;
        }
        if (::pipe(m_stop) == 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~FakePeer()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
            m_thread.join();
            ::close(m_stop[0]);
            ::close(m_stop[1]);
        }
        for (int fd : m_accepted)
            ::close(fd);
        if (m_filler >= 0)
            ::close(m_filler);
        ::close(m_listen);
    }
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;
    int port() const { return m_port; }

private:
    void serve()
    {
        for (;;) {
            std::vector<pollfd> fds = {{m_stop[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (int fd : m_accepted)
                fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN) != 0)
                return;
            if ((fds[1].revents & POLLIN) != 0) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0 && m_kind == Closing)
                    ::close(fd);
                else if (fd >= 0)
                    m_accepted.push_back(fd);
            }
            // What a silent peer hears goes nowhere.
            for (size_t i = 2; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                    char sink[4096];
                    if (::read(fds[i].fd, sink, sizeof sink) <= 0) {
                        ::close(fds[i].fd);
                        m_accepted.erase(std::find(m_accepted.begin(), m_accepted.end(), fds[i].fd));
                    }
                }
        }
    }

    Kind m_kind;
    int m_listen = -1, m_port = 0, m_filler = -1;
    int m_stop[2] = {-1, -1};
    std::vector<int> m_accepted;
    std::thread m_thread;
};

} // namespace testsupport
