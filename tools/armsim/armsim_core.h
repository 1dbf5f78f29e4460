// armsim: an ARM controller simulator for tests and the run script. It
// answers the link's request/reply protocol on a TCP port with a stateful
// file store, parameter blocks, switches and a run state, accepts file
// downloads and checks job-file sums, and injects faults on request.
//
// Every event is reported as one line:
//   rx G/S LEN ok|badsum    a request (S is "-" in the groups without sub-command)
//   tx G/S LEN CODE         a packet sent (CODE: the reply code field)
//   raw N                   the N raw bytes of a downloaded file arrived
//   fault KIND              a fault was applied
//   junk N                  a connection sent bytes that are no packet; closed
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace armsim {

using Bytes = std::vector<uint8_t>;

enum class FaultKind { Drop, Delay, BadSum, Short, Disconnect, WrongGroup, Oversize, Refuse };

struct Fault {
    FaultKind kind = FaultKind::Drop;
    int group = -1; // -1: any
    int sub = -1;   // -1: any
    int count = -1; // times it applies; -1: always
    int ms = 0;     // delay
};

const char* faultName(FaultKind kind);
// "KIND[,group=G][,sub=S][,count=N][,ms=M]"; false with a reason.
bool parseFault(const std::string& text, Fault& fault, std::string& error);

struct Options {
    int port = 0;
    uint32_t state = 55;
    uint16_t detail = 0;
    int jobMs = 3000;
    std::vector<Fault> faults;
};
// The command line after the program name; false with a reason.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// Checksummed packet helpers (little-endian fields, sum of all bytes but the last).
void sealPacket(Bytes& packet);
bool sumIsRight(const Bytes& packet);
bool isShortGroup(unsigned group);

// What a connection does next.
struct Action {
    enum Kind { Send, Close, Sleep } kind = Send;
    Bytes bytes;
    int ms = 0;
};

// The controller: state shared by every connection.
class Controller {
public:
    using Log = std::function<void(const std::string&)>;
    Controller(const Options& options, Log log);

    // A new connection: false when a refuse fault closes it.
    bool acceptConnection();

    struct File {
        std::string name; // up to 19 bytes
        Bytes data;
    };
    std::vector<File> files() const;
    uint32_t runState();

    void log(const std::string& line);

private:
    friend class Session;
    // Applies the first matching fault that still has uses; null when none.
    const Fault* takeFault(int group, int sub);
    uint32_t currentStateLocked();

    mutable std::mutex m_mutex;
    Options m_options;
    std::vector<int> m_faultUses;
    Log m_log;
    std::mutex m_logMutex;

    uint32_t m_state;
    uint16_t m_detail;
    std::chrono::steady_clock::time_point m_runEnd;
    std::chrono::milliseconds m_pausedLeft{0};
    std::vector<File> m_files;
    std::map<int, Bytes> m_blocks;  // group 12 blocks by their read sub-command
    std::map<int, uint32_t> m_switches; // group 13 values by their read sub-command
    bool m_laserEnabled = true;
    uint32_t m_door = 0;
    Bytes m_lastEnd; // the last end-of-transfer packet (group 4)
};

// One connection's protocol state: feed it the bytes that arrive, perform
// the actions it returns. Thread-compatible; one per connection.
class Session {
public:
    explicit Session(Controller& controller) : m_controller(controller) {}
    std::vector<Action> feed(const uint8_t* data, size_t length);
    bool closed() const { return m_closed; }

private:
    void handlePacket(const Bytes& packet, std::vector<Action>& out);
    void finishDownload(std::vector<Action>& out);
    // Sends a packet, applying a fault that matches (group, sub).
    void emit(Bytes packet, int group, int sub, std::vector<Action>& out);
    Bytes reply(int group, int sub, int length, int16_t code, bool shortForm);

    Controller& m_controller;
    Bytes m_in;
    size_t m_rawLeft = 0;
    bool m_inRaw = false;
    std::string m_rawName;
    Bytes m_raw;
    uint32_t m_curveSent = 0;
    bool m_closed = false;
};

// The TCP server: listens on 127.0.0.1, one thread per connection.
class Server {
public:
    Server(const Options& options, Controller::Log log);
    ~Server();
    bool start(std::string& error); // listen, then startAccepting
    bool listen(std::string& error); // binds and listens; port() is then known
    void startAccepting();
    int port() const { return m_port; }
    void stop();
    Controller& controller() { return m_controller; }

private:
    void acceptLoop();
    void serve(int fd);

    Options m_options;
    Controller m_controller;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;
    std::mutex m_threadsMutex;
    std::vector<std::thread> m_threads;
};

} // namespace armsim
