// The TCP socket sink: error names, send retries on a scripted channel,
// connects on loopback, the reachability seam, the connect behind the wait
// box, and the ICMP echo request of the reachability test.
#include "orvex/armctl/socket_io_job_exporter.h"
#include "platform/icmp_echo.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "scripted_channel.h"
#include "support/wait_box_recorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Collects the texts recorded since the last clearShownMessageBoxes(). That record outlives a
// single sink, so a test or table row that compares it clears it first; otherwise an earlier row's
// box would show up in its result.
std::vector<std::string> boxTexts()
{
    std::vector<std::string> texts;
    for (const platform::ShownMessageBox& b : platform::shownMessageBoxes())
        texts.push_back(b.text.ToNarrow());
    return texts;
}

// Stands in for the ping made before a connect, so the sink tests need no ICMP rights. It returns
// the preset answer and also checks the request: one echo with a 500 ms limit.
class FakeReachability : public IKReachability {
public:
    bool answer = true;
    CString reason;
    int calls = 0;
    bool ping(const CString&, int count, int timeoutMs, CString& why) override
    {
        ++calls;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(timeoutMs, 500);
        // Written whatever the answer is; with the default reason, a successful ping hands back an
        // empty text.
        why = reason;
        return answer;
    }
};

// A loopback listener on a free port; closed when the object goes.
struct Listener {
    int fd = -1;
    int port = 0;
    explicit Listener(bool listening = true)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the address leaves sin_port at 0, which makes bind pick a free port. getsockname
        // then reads back which one it was, so tests running side by side don't compete for a
        // fixed number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        if (listening)
            ::listen(fd, 4);
        else {
            ::close(fd); // the port is now free and nobody listens
            // Keeps the destructor from closing the descriptor a second time, when its number may
            // already belong to another socket.
            fd = -1;
        }
    }
    ~Listener()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

TEST(SocketErrors, NamesAndErrnoMapping)
{
    // 10061 and 10051 have no name of their own and come out as "Other", just like 0, although the
    // errno mapping below does produce them.
    const std::pair<int, const char*> names[] = {
        {10004, "WSAEINTR"},        {10014, "WSAEFAULT"},       {10022, "WSAEINVAL"},    {10035, "WSAEWOULDBLOCK"},
        {10036, "WSAEINPROGRESS"},  {10038, "WSAENOTSOCK"},     {10040, "WSAEMSGSIZE"},  {10045, "WSAEOPNOTSUPP"},
        {10050, "WSAENETDOWN"},     {10052, "WSAENETRESET"},    {10053, "WSAECONNABORTED"},
        {10054, "WSAECONNRESET"},   {10057, "WSAENOTCONN"},     {10058, "WSAESHUTDOWN"}, {10060, "WSAETIMEDOUT"},
        {10093, "WSANOTINITIALISED"}, {10061, "Other"},         {10051, "Other"},        {0, "Other"},
    };
    for (const auto& [code, name] : names)
        EXPECT_EQ(CKSocketIOJobExporter::socketErrorName(code).ToNarrow(), name) << code;

    const std::pair<int, int> mapped[] = {
        {ECONNREFUSED, 10061}, {ENETUNREACH, 10051}, {EWOULDBLOCK, 10035}, {EAGAIN, 10035}, {EINTR, 10004},
        {ECONNRESET, 10054},   {ETIMEDOUT, 10060},   {ENOTCONN, 10057},    {EPIPE, 10058},  {EINPROGRESS, 10036},
        {0, 0},
    };
    for (const auto& [e, code] : mapped)
        EXPECT_EQ(platform::socketErrorFromErrno(e), code) << e;
}

// Each row scripts the result of successive send calls for ten bytes: n accepts up to n bytes, -1
// fails. A partial send goes straight on with the rest, while a failed one is followed by a
// one-second sleep and another try, until the sixth failure ends the write.
TEST(SocketSink, SendCompletesPartialSendsAndCountsOnlyFailedCalls)
{
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        std::deque<long> results;
        bool ok;
        size_t sleeps;
        const char* box;
    };
    // In the second row two calls fail, 4 bytes go, one call fails and the last 6 go: 4 + 6 = 10
    // bytes with three sleeps. Six failures give only five sleeps, as nothing is retried after the
    // last one.
    const Case cases[] = {
        {{3, 4, 3}, true, 0, nullptr},
        {{-1, -1, 4, -1, 6}, true, 3, nullptr},
        {{2, -1, -1, -1, -1, -1, 3, 5}, true, 5, nullptr},
        {{-1, -1, -1, -1, -1, -1}, false, 5, "Error when sending data."},
        {{5, -1, -1, -1, -1, -1, -1}, false, 5, "Error when sending data."},
    };
    for (const Case& c : cases) {
        platform::clearShownMessageBoxes();
        ScriptedChannel ch;
        ch.sendResults = c.results;
        EXPECT_EQ(ch.write(data.data(), static_cast<int>(data.size())), c.ok);
        EXPECT_EQ(ch.sleeps.size(), c.sleeps);
        for (int ms : ch.sleeps)
            EXPECT_EQ(ms, 1000);
        if (c.ok) {
            // Failed calls add empty entries to the record, so equality here means that no byte
            // was lost or sent twice when a write resumed after a partial send or a failure.
            EXPECT_EQ(ch.sentBytes(), data);
            EXPECT_TRUE(boxTexts().empty());
        } else {
            EXPECT_EQ(boxTexts(), std::vector<std::string>{c.box});
            EXPECT_TRUE(ch.closed);
            EXPECT_FALSE(ch.isConnected());
            // The socket is gone: the next write says so at once.
            platform::clearShownMessageBoxes();
            EXPECT_FALSE(ch.write(data.data(), 1));
            EXPECT_EQ(boxTexts(), std::vector<std::string>{"Can not connect to the server!"});
        }
    }
}

// The script is two bytes, one "nothing yet", then a closed peer. Both later calls return false,
// so a caller has to ask peerClosed() to tell an idle line from an ended one.
TEST(SocketSink, ReceiveReportsWhatArrivedAndAClosedPeer)
{
    ScriptedChannel ch;
    ch.incoming = {{1, 2}, {}};
    ch.closeWhenDrained = true;
    BYTE buf[8];
    int got = 0;
    EXPECT_TRUE(ch.receive(buf, 8, got));
    EXPECT_EQ(got, 2);
    EXPECT_FALSE(ch.receive(buf, 8, got));
    EXPECT_EQ(ch.getLastError(), 10035);
    EXPECT_EQ(ch.getErrorText().ToNarrow(), "WSAEWOULDBLOCK");
    EXPECT_FALSE(ch.peerClosed());
    EXPECT_FALSE(ch.receive(buf, 8, got));
    EXPECT_TRUE(ch.peerClosed());
    // The two failed calls left the count from the first receive in place, so it means something
    // only after a call that returned true.
    EXPECT_EQ(got, 2);
}

TEST(SocketSink, ConnectOnLoopback)
{
    FakeReachability reachable;
    {
        // Nothing ever calls accept: the kernel completes the handshake from the listen backlog,
        // which is enough for connect to succeed.
        Listener l;
        CKSocketIOJobExporter sink(CString(L"127.0.0.1"), l.port, 2000);
        sink.setReachability(&reachable);
        // open() does not connect by itself; it is false before connect(), true after it, and
        // false again once the connection is closed.
        EXPECT_FALSE(sink.open());
        ASSERT_TRUE(sink.connect(true));
        EXPECT_TRUE(sink.isConnected());
        EXPECT_TRUE(sink.open());
        EXPECT_TRUE(sink.closeConnection());
        EXPECT_FALSE(sink.open());
    }
    {
        // Nobody listens: refused, with the box or silently, naming the
        // address and port tried. The error is the refusal's (10061), not a
        // time-out's.
        Listener closed(false);
        const std::string refused = "Can not connect to the server! (127.0.0.1, port " + std::to_string(closed.port) + ")";
        for (bool boxes : {true, false}) {
            platform::clearShownMessageBoxes();
            // The long time-out leaves the refusal ample room to arrive first, so the error below
            // cannot be the result of an expired wait.
            CKSocketIOJobExporter sink(CString(L"127.0.0.1"), closed.port, 30000);
            sink.setReachability(&reachable);
            EXPECT_FALSE(sink.connect(boxes));
            EXPECT_EQ(sink.getLastError(), 10061);
            if (boxes) {
                EXPECT_EQ(boxTexts(), std::vector<std::string>{refused});
            } else {
                EXPECT_TRUE(boxTexts().empty());
                // Without boxes the same text is still kept in the sink, so a silent caller can
                // report it.
                EXPECT_EQ(sink.getErrorText().ToNarrow(), refused);
            }
        }
    }
    {
        platform::clearShownMessageBoxes();
        // 300 does not fit in an address byte, so the text is rejected as an address.
        CKSocketIOJobExporter sink(CString(L"300.1.2.3"), 5000, 2000);
        sink.setReachability(&reachable);
        EXPECT_FALSE(sink.connect(true));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Invalid IP address! (300.1.2.3, port 5000)"});
    }
}

TEST(SocketSink, UnreachableHostIsNotConnectedAndShowsNothing)
{
    // The port really listens, so a connect that ignored the failed ping would succeed and fail
    // this test.
    Listener l;
    FakeReachability unreachable;
    unreachable.answer = false;
    unreachable.reason = L"ICMP echo is not permitted on this system";
    platform::clearShownMessageBoxes();
    CKSocketIOJobExporter sink(CString(L"127.0.0.1"), l.port, 2000);
    sink.setReachability(&unreachable);
    EXPECT_FALSE(sink.connect(true));
    EXPECT_FALSE(sink.connectWithWait());
    // Both ways of connecting ask for reachability once each, and the reason given by the ping
    // becomes the sink's error text.
    EXPECT_EQ(unreachable.calls, 2);
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_EQ(sink.getErrorText().ToNarrow(), "ICMP echo is not permitted on this system");
}

// connectWithWait runs its connect on a worker behind the program's wait
// box: one wait per connect, "network is connecting" polled every 500 ms,
// on the caller's thread; the worker's failure box is held and shown on the
// caller's thread once the box has closed.
TEST(SocketSink, ConnectWithWaitRunsBehindTheWaitBoxAndShowsTheWorkersBoxAfterIt)
{
    Listener open;
    // Must come after the listening one. While that holds its port, this one is given a different
    // number; in the opposite order the port freed here could be handed to the listener, and the
    // refused row would connect.
    Listener closed(false);
    struct Case {
        const char* what;
        CString host;
        int port;
        bool connected;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"listening", CString(L"127.0.0.1"), open.port, true, {}},
        {"refused", CString(L"127.0.0.1"), closed.port, false,
         {"Can not connect to the server! (127.0.0.1, port " + std::to_string(closed.port) + ")"}},
        {"invalid address", CString(L"300.1.2.3"), 5000, false, {"Invalid IP address! (300.1.2.3, port 5000)"}},
    };
    FakeReachability reachable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WaitBoxRecorder box;
        std::vector<std::thread::id> boxThreads;
        std::vector<size_t> waitsWhenShown;
        platform::clearShownMessageBoxes();
        // Notes, for each box, the thread showing it and how many waits were recorded by then.
        // Returning IDOK answers the box at once.
        const platform::MessageBoxHandler previous = platform::setMessageBoxHandler([&](const CString&, UINT) {
            boxThreads.push_back(std::this_thread::get_id());
            waitsWhenShown.push_back(box.waits().size());
            return IDOK;
        });
        CKSocketIOJobExporter sink(c.host, c.port, 2000);
        sink.setReachability(&reachable);
        EXPECT_EQ(sink.connectWithWait(), c.connected);
        // The handler refers to locals of this loop, so it is taken out before they go, and before
        // the ASSERT below, which can leave the test early.
        platform::setMessageBoxHandler(previous);
        const std::vector<testsupport::WaitBoxRecorder::Wait> waits = box.waits();
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0].text, "network is connecting");
        EXPECT_EQ(waits[0].pollMs, 500);
        EXPECT_EQ(waits[0].thread, std::this_thread::get_id());
        EXPECT_EQ(boxTexts(), c.boxes);
        // The listening row shows no box, so this loop has nothing to check there.
        for (size_t i = 0; i < boxThreads.size(); ++i) {
            EXPECT_EQ(boxThreads[i], std::this_thread::get_id()) << "a box shown on the worker";
            EXPECT_EQ(waitsWhenShown[i], 1u) << "a box shown before the wait box closed";
        }
        if (sink.isConnected())
            sink.closeConnection();
    }
}

TEST(IcmpEcho, InternetChecksumAndTheEchoRequest)
{
    // The worked example of RFC 1071: the words sum to 0x2ddf0, folded
    // 0xddf2, complemented 0x220d.
    const uint8_t example[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(platform::internetChecksum(example, sizeof example), 0x220D);
    // A lone last byte counts as the high half of a word padded with zero: 0x0100, complemented
    // 0xFEFF.
    const uint8_t odd[] = {0x01};
    EXPECT_EQ(platform::internetChecksum(odd, 1), 0xFEFF);

    uint8_t req[8];
    // The identifier 0x1234 and the sequence number 1 are stored low byte first (34 12, 01 00),
    // but the checksum high byte first. Adding it to the other words gives 0x3d12 + 0xc2ed =
    // 0xffff, whose complement is the zero checked at the end.
    platform::buildEchoRequest(req, 0x1234, 1);
    // 0x0800 + 0x3412 + 0x0100 = 0x3d12; complemented 0xc2ed.
    const uint8_t expected[] = {0x08, 0x00, 0xC2, 0xED, 0x34, 0x12, 0x01, 0x00};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), req));
    EXPECT_EQ(platform::internetChecksum(req, 8), 0); // a filled-in packet sums to zero
}

TEST(IcmpEcho, LoopbackAnswersWhereEchoIsPermitted)
{
    switch (platform::icmpEcho("127.0.0.1", 1, 500)) {
    case platform::EchoResult::NotPermitted:
        // Skipping returns from the test, so the bad-address check at the end is not run on such
        // systems either.
        GTEST_SKIP() << "ICMP echo sockets are not permitted here";
    case platform::EchoResult::Reply:
        break;
    default:
        // Records the failure without returning, so the bad-address check still runs.
        ADD_FAILURE() << "loopback did not answer";
    }
    EXPECT_EQ(platform::icmpEcho("not an address", 1, 100), platform::EchoResult::BadAddress);
}

} // namespace
