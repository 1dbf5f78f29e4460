// armsim: an ARM controller simulator for tests and the run script. It
// answers the link's request/reply protocol on a TCP port with a stateful
// file store, parameter blocks, switches and a run state, accepts file
// downloads and checks job-file sums, and injects faults on request.
//
// Every event is reported as one line:
//   open C / close C        connection C (counted from 1) began / ended
//   rx G/S LEN ok|badsum    a request (S is "-" in the groups without sub-command)
//   tx G/S LEN CODE         a packet sent (CODE: the reply code field)
//                           (with --hex both end in the frame's bytes as hex)
//   file K "NAME" N complete        stream K (counted from 1) of N bytes arrived
//   file K "NAME" R/N incomplete    the connection ended after R of N bytes
//   job K ok|bad WHAT       the verdict on a complete stream that is a job file:
//                           WHAT is "command OFFSET" (a command sum), "row
//                           OFFSET" (a row sum, at its row end), "end OFFSET"
//                           (an unknown opcode, or no end command before the
//                           file sum), "filesize" or "filesum"
//   firmware K kind N "NAME" LEN complete|incomplete
//                           stream K was a firmware file of kind N (1, 2 or
//                           4); kept apart from the stored files
//   fault KIND              a fault was applied
//   junk N                  a connection sent bytes that are no packet; closed
// NAME is the create request's name, CP936 shown as UTF-8; a byte that is no
// character (and a quote or backslash) is shown as \xNN.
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

enum class FaultKind { Drop, Delay, BadSum, Short, Disconnect, WrongGroup, Oversize, Refuse, Code, Cut };

struct Fault {
    FaultKind kind = FaultKind::Drop;
    int group = -1; // -1: any
    int sub = -1;   // -1: any
    int count = -1; // times it applies; -1: always
    int ms = 0;     // delay
    int value = 0;  // code: the reply code put into the packet
    long after = 0; // cut: the stream bytes taken before the connection closes
};

const char* faultName(FaultKind kind);
// "KIND[,group=G][,sub=S][,count=N][,ms=M][,value=V][,after=B]"; false with
// a reason. "code" needs group and value (group 4: the end-of-transfer
// packet), "cut" needs after.
bool parseFault(const std::string& text, Fault& fault, std::string& error);

struct Options {
    int port = 0;
    uint32_t state = 55;
    uint16_t detail = 0;
    int jobMs = 3000;
    bool hex = false;      // frames' bytes on the rx and tx lines
    std::string storeDir;  // each complete stream written as DIR/K.bin
    std::vector<Fault> faults;
    // The system log (--log FILE; else a line of its own), the delay before
    // its header, the error file (--error-file; else 11/5 answers -1039).
    bool haveLog = false;
    Bytes log;
    int logMs = 0;
    bool haveErrorFile = false;
    Bytes errorFile;
    // The twenty words of the firmware information (else 0x5A000000 + i).
    std::vector<uint32_t> firmwareWords;
    // The version reply: device number, firmware, FPGA and third version
    // texts, programme time and panel version.
    bool haveVersions = false;
    uint32_t deviceNumber = 90140000;
    std::string firmwareVersion, fpgaVersion, thirdVersion, programmeTime;
    int32_t panelVersion = 0;
    // The speed-curve data (--curve FILE; else 24 bytes of a pattern) and
    // its chunk size (at most 512).
    bool haveCurve = false;
    Bytes curve;
    int curveChunk = 512;
    // --selfcheck MS[,code=C][,detail=D]: 13/7 answers 410 (checking), and
    // MS ms later a 13-byte 13/7 packet brings code C with detail D at 10.
    bool haveSelfCheck = false;
    int selfCheckMs = 0;
    int selfCheckCode = 230;
    int selfCheckDetail = 0;
    // Stored files at the start (--records FILE: 72-byte records, each
    // kept as sent in the list and found by its index field).
    std::vector<Bytes> records;
    // Successive status reads report these (state, detail) pairs in turn
    // (--state-seq S[:D],...); the state machine then goes on from the last.
    std::vector<std::pair<uint32_t, uint16_t>> stateSeq;
    // The delay before the final packet of a delete or format (--final-ms).
    int finalMs = 500;
    // The focus measurement answered after a file named "FocusTest"
    // (--focus-samples V,...: 12-bit sensor values, repeated in order up to
    // 105), and how to spoil it: the answer's code, its data length, a wrong
    // trailing sum.
    std::vector<uint16_t> focusSamples;
    int focusCode = 0;
    long focusLength = 212;
    bool focusBadSum = false;
};
// The focus options (--focus-samples, --focus-code, --focus-length,
// --focus-badsum) at argv[i]; answers false when the option is not one of
// them, else sets ok (false with a reason) and steps i past its value.
bool parseFocusOption(int argc, char** argv, int& i, Options& options, bool& ok, std::string& error);
// The focus answer: the 13-byte packet of group 4 (code at 6, int32 data
// length at 8), then the 212 sample bytes (21 groups of five big-endian
// 16-bit samples, each value shifted left by 4; a little-endian 16-bit sum
// of bytes 0-209 at 210).
Bytes focusAnswerPacket(const Options& options);
Bytes focusAnswerData(const Options& options);
// The command line after the program name; false with a reason.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// Checksummed packet helpers (little-endian fields, sum of all bytes but the last).
void sealPacket(Bytes& packet);
bool sumIsRight(const Bytes& packet);
bool isShortGroup(unsigned group);

// The verdict on a job file: "ok", or what is wrong with it (see the
// "job" line above).
std::string checkJob(const Bytes& file);
// The name of a create request as the "file" line shows it.
std::string displayName(const std::string& raw);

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
    // The next connection's number (from 1).
    int nextConnection();

    struct File {
        std::string name; // up to 19 bytes
        Bytes data;
        Bytes record;     // a record given at the start (sent as it is); empty for downloads
    };
    std::vector<File> files() const;
    uint32_t runState();

    void log(const std::string& line);

private:
    friend class Session;
    // Applies the first matching fault that still has uses; null when none.
    const Fault* takeFault(int group, int sub);
    // The cut fault for a stream that begins; -1 when none applies.
    long takeCut();
    uint32_t currentStateLocked();
    // The index field of the file at position i: its record's, else i.
    uint32_t fileIndexLocked(size_t i) const;
    // The position of the file with that index field, or -1.
    long findFileLocked(uint32_t index) const;
    size_t m_seqNext = 0; // the next pair of the state sequence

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
    int m_connections = 0;
    int m_streams = 0;
};

// One connection's protocol state: feed it the bytes that arrive, perform
// the actions it returns. Thread-compatible; one per connection.
class Session {
public:
    explicit Session(Controller& controller) : m_controller(controller) {}
    std::vector<Action> feed(const uint8_t* data, size_t length);
    bool closed() const { return m_closed; }
    // The connection has ended: reports a stream cut short.
    void end();

private:
    void handlePacket(const Bytes& packet, std::vector<Action>& out);
    void finishDownload(std::vector<Action>& out);
    // Sends a packet, applying a fault that matches (group, sub). Answers the
    // code field as sent, or kNotSent when a fault dropped the packet or
    // closed the connection.
    int emit(Bytes packet, int group, int sub, std::vector<Action>& out);
    static constexpr int kNotSent = -100000;
    Bytes reply(int group, int sub, int length, int16_t code, bool shortForm);

    Controller& m_controller;
    int m_stream = 0;    // the number of the stream being received
    long m_cutAfter = -1; // a cut fault's byte count for this stream
    uint32_t m_rawLength = 0;
    Bytes m_in;
    size_t m_rawLeft = 0;
    bool m_inRaw = false;
    std::string m_rawName;
    int m_rawKind = 0; // the firmware kind of the stream (0: a stored file)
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
