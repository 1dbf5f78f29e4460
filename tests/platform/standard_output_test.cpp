// Standard output named as an output file: every name of it leads there, the
// output's bytes are all it gets whether it is a pipe, a file opened by ">"
// or ">>" or a terminal, and the program's own lines go to standard error
// from the moment it is taken over. Each case runs in a child process of its
// own, whose standard output and error the test sets.
#include "platform/atomic_file.h"
#include "platform/path_map.h"
#include "platform/standard_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads a descriptor to its end (or until nothing came for a long while:
// a terminal has no end).
std::string readAll(int fd)
{
    std::string bytes;
    char block[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            break;
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0)
            break;
        bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
}

// Runs `child` in a child process whose descriptors 1 and 2 are `out` and
// `err`; its exit status (0 when `child` answered true).
int inChild(int out, int err, const std::function<bool()>& child)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        const bool ok = child();
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's own lines around an output written into `name` (a name of
// its standard output), taken over at once as the tools do with the names
// they are given, or only when the output is opened.
bool printAroundOutput(const std::string& name, bool atOnce)
{
    platform::keepOutputApart();
    if (atOnce && !platform::claimStandardOutputIf(name))
        return false;
    std::printf("own line\n");
    if (!platform::replaceFile(name, "the output\n"))
        return false;
    std::printf("after\n");
    return true;
}

class StandardOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = platform::programFolder() + "standard-output/";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::create_symlink("/proc/self/fd/1", m_dir + "link");
        m_err = ::open((m_dir + "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(m_err, 0);
    }
    void TearDown() override { ::close(m_err); }
    std::string err() const { return fileBytes(m_dir + "err"); }

    std::string m_dir;
    int m_err = -1;
};

// Every name of standard output, sent to a pipe, to a file by ">" and by
// ">>": the output alone, the lines on standard error.
TEST_F(StandardOutput, GetsTheOutputAloneWhereverItIsSent)
{
    for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
                                    m_dir + "link"}) {
        SCOPED_TRACE(name);
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        ::ftruncate(m_err, 0);
        EXPECT_EQ(inChild(pipe[1], m_err, [&] { return printAroundOutput(name, true); }), 0);
        ::close(pipe[1]);
        EXPECT_EQ(readAll(pipe[0]), "the output\n");
        ::close(pipe[0]);
        EXPECT_EQ(err(), "own line\nafter\n");

        for (const bool append : {false, true}) {
            const std::string sent = m_dir + "sent";
            std::ofstream(sent) << "held\n";
            const int out = ::open(sent.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
            ASSERT_GE(out, 0);
            ::ftruncate(m_err, 0);
            EXPECT_EQ(inChild(out, m_err, [&] { return printAroundOutput(name, true); }), 0);
            ::close(out);
            EXPECT_EQ(fileBytes(sent), append ? "held\nthe output\n" : "the output\n") << (append ? ">>" : ">");
            EXPECT_EQ(err(), "own line\nafter\n");
        }
    }
}

// Taken over only when the output is opened (an output named in a script):
// what was printed before stays before it, the rest goes to standard error.
TEST_F(StandardOutput, TakenOverWhenTheOutputOpens)
{
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    EXPECT_EQ(inChild(pipe[1], m_err, [&] { return printAroundOutput("/dev/stdout", false); }), 0);
    ::close(pipe[1]);
    EXPECT_EQ(readAll(pipe[0]), "own line\nthe output\n");
    ::close(pipe[0]);
    EXPECT_EQ(err(), "after\n");
}

// A terminal as standard output, by its own name too.
TEST_F(StandardOutput, ATerminalByAnyOfItsNames)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no terminal to be had";
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    for (const std::string& name : {std::string("/dev/stdout"), terminal}) {
        SCOPED_TRACE(name);
        ::ftruncate(m_err, 0);
        EXPECT_EQ(inChild(slave, m_err, [&] { return printAroundOutput(name, true); }), 0);
        EXPECT_EQ(err(), "own line\nafter\n");
    }
    ::close(slave);
    // The terminal turns "\n" into "\r\n".
    EXPECT_EQ(readAll(master), "the output\r\nthe output\r\n");
    ::close(master);
}

// What names standard output and what does not, by the kind it is.
TEST_F(StandardOutput, WhatNamesIt)
{
    const std::string fifo = m_dir + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = m_dir + "plain";
    std::ofstream(plain) << "x";
    const auto names = [](const std::string& path) { return platform::namesStandardOutput(path) ? 1 : 0; };
    // Standard output a FIFO: the FIFO by its name is it, another file not.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(inChild(writer, m_err, [&] { return names(fifo) == 1 && names(plain) == 0 && names("/dev/fd/1") == 1; }),
              0);
    ::close(writer);
    ::close(reader);
    // Standard output a regular file: the file by its name is a file to
    // replace, not standard output; only the names of descriptor 1 are.
    const int file = ::open(plain.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(inChild(file, m_err, [&] { return names(plain) == 0 && names("/dev/stdout") == 1; }), 0);
    ::close(file);
    // Standard output the null device: /dev/null keeps nothing, so nothing
    // mixes in it: it is not taken for standard output.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(inChild(null, m_err, [&] { return names("/dev/null") == 0 && names("/dev/stdout") == 1; }), 0);
    ::close(null);
    // Descriptor 2 is no name of standard output when it is another file.
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(inChild(out, m_err, [&] { return names("/dev/fd/2") == 0 && names("/proc/self/fd/2") == 0; }), 0);
    ::close(out);
}

} // namespace
