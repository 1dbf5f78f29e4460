// armsim and `orvextool arm` run as programs: the simulator's command line
// and event lines, and the tool's commands against it.
#include "armctl/job_bytes.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"

#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Starts the simulator and the command-line tool as real child processes and compares their exit
// codes, printed text and event lines with exact expected strings. A test against the simulator
// first builds an ArmsimProcess, whose constructor returns once the port line has been read, and
// then gives that port to the tool through arm() or a local helper. run() blocks until the tool
// has ended, so commands reach the simulator one after another. stop() ends the simulator and
// hands back its events, so it belongs after the last tool run. Input and result files mostly lie
// in the folder named by ORVEX_HOME.
extern char** environ;

namespace {

// ORVEX_BIN_DIR has to be a string literal set by the build. The full path matters because
// posix_spawn, unlike posix_spawnp, does not search PATH.
const std::string kArmsim = std::string(ORVEX_BIN_DIR) + "/armsim";
const std::string kOrvextool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// The result points into `program` and `args` without copying them, so both must stay alive and
// unchanged until the spawn call has returned.
std::vector<char*> argvOf(const std::string& program, std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    // The spawned program's argument list ends at this null pointer; no count is passed along.
    argv.push_back(nullptr);
    return argv;
}

// Reads until read() gives 0, which on a pipe happens only when every copy of the write end is
// closed. The caller must close its own copy first, or this loop would wait for ever. A read error
// ends it too, with whatever had arrived.
std::string readAll(int fd)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    return s;
}

// The simulator as a child process, its standard output on a pipe.
class ArmsimProcess {
public:
    // Returns only after the simulator has printed a whole first line or closed its output, so a
    // tool started next finds the port already known. With "--port 0" that line is the only way to
    // learn which port was taken.
    explicit ArmsimProcess(std::vector<std::string> args)
    {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child writes its standard output into the pipe, and its unused copy of the read end
        // is closed. Standard error is left alone and still goes to the test's own.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        auto argv = argvOf(kArmsim, args);
        EXPECT_EQ(posix_spawn(&m_pid, kArmsim.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Without this close the parent would itself hold a write end, and neither the loop below
        // nor readAll() in stop() would ever see the end of the output.
        close(out[1]);
        m_out = out[0];
        // The first line is the port.
        std::string line;
        char ch;
        // One byte at a time, so that nothing after the newline is taken from the pipe: the event
        // lines that follow are left for stop() to read.
        while (read(m_out, &ch, 1) == 1 && ch != '\n')
            line += ch;
        m_first = line;
        // Any other first line leaves m_port at -1, and port() then gives "-1"; a test can show
        // the line itself through firstLine().
        if (line.rfind("port ", 0) == 0)
            m_port = std::stoi(line.substr(5));
    }
    ~ArmsimProcess() { stop(); }

    std::string firstLine() const { return m_first; }
    std::string port() const { return std::to_string(m_port); }

    // SIGTERM, then the event lines after the port line; the exit code in `rc`.
    std::string stop(int* rc = nullptr)
    {
        // A second call, such as the destructor's after a test has stopped the simulator itself,
        // returns the saved text and leaves `rc` untouched.
        if (m_pid <= 0)
            return m_rest;
        // The signal comes first because readAll() returns only when the simulator has gone and
        // its end of the pipe is closed. Reading before waitpid() also empties the pipe, so a
        // simulator with much left to write can still finish.
        kill(m_pid, SIGTERM);
        m_rest = readAll(m_out);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // An end by a signal has no exit code and shows as -1. A 0 therefore means that the
        // simulator caught SIGTERM and ended in order.
        if (rc != nullptr)
            *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        close(m_out);
        m_pid = -1;
        return m_rest;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = -1;
    std::string m_first;
    std::string m_rest;
};

// What one finished program left behind. `rc` is -1 when it did not exit by itself, for instance
// when a signal ended it.
struct ProgramRun {
    int rc = -1;
    std::string out, err;
};

// Runs a program to its end with its two output streams on separate pipes, so a test can tell a
// message on standard error from a result on standard output. There is no time limit: a program
// that does not end holds up the test.
ProgramRun run(const std::string& program, std::vector<std::string> args)
{
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    auto argv = argvOf(program, args);
    pid_t pid = -1;
    ProgramRun r;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Both write ends are closed here before reading, so that the child's exit is what ends each
    // readAll().
    close(out[1]);
    close(err[1]);
    r.out = readAll(out[0]); // small outputs: the pipes never fill
    r.err = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Puts the connection options right after "arm" and the test's own words behind them. `args` may
// therefore begin with further options before the command, as in {"--timeout", "900", "status"}.
ProgramRun arm(const ArmsimProcess& sim, std::vector<std::string> args)
{
    std::vector<std::string> all = {"arm", "--port", sim.port(), "--no-ping"};
    all.insert(all.end(), args.begin(), args.end());
    return run(kOrvextool, all);
}

TEST(OrvextoolArm, StatusRunStateAndFilesOfAFreshSimulator)
{
    ArmsimProcess sim({"--port", "0"});
    ASSERT_EQ(sim.firstLine().rfind("port ", 0), 0u) << sim.firstLine();
    ProgramRun status = arm(sim, {"status"});
    EXPECT_EQ(status.rc, 0) << status.err;
    EXPECT_EQ(status.out, "Operation is successful\ncode=240 detail=0 state=55 (System is on wait status)\n");
    ProgramRun state = arm(sim, {"runstate"});
    EXPECT_EQ(state.out, "System is on wait status\n");
    ProgramRun files = arm(sim, {"files"});
    EXPECT_EQ(files.out, "Getting file successfully\n");
    int rc = -1;
    std::string events = sim.stop(&rc);
    EXPECT_EQ(rc, 0);
    // Each tool run makes one connection of its own, so the numbers go 1, 2, 3. In "rx 15/1 9 ok"
    // the request's group and sub number are followed by its length in bytes; in "tx 15/1 17 240"
    // the reply's length is followed by its code, the same 240 that the status command prints.
    EXPECT_EQ(events, "open 1\nrx 15/1 9 ok\ntx 15/1 17 240\nclose 1\nopen 2\nrx 13/5 9 ok\ntx 13/5 17 240\nclose 2\n"
                      "open 3\nrx 11/1 9 ok\ntx 11/1 25 140\nclose 3\n");
}

TEST(OrvextoolArm, ABlockWrittenToElevenReadsBackFromTwelve)
{
    ArmsimProcess sim({"--port", "0"});
    ProgramRun write = arm(sim, {"send", "12", "11", "--payload", "0102030405060708", "--handler", "replyGeneral"});
    EXPECT_EQ(write.rc, 0) << write.err;
    ProgramRun read = arm(sim, {"send", "12", "12", "--reply-len", "33", "--handler", "replyGeneral"});
    EXPECT_EQ(read.rc, 0) << read.err;
    // The reply is a whole frame: marker aa 55, group 0c 00, length 21 00 (33, as asked with
    // --reply-len), sub number 0c 00, code f0 00 00 00 (240), then the eight bytes written before,
    // padded with zeros. The last byte is the low byte of the sum of all bytes before it, here
    // 0x24c, so 4c.
    EXPECT_EQ(read.out, "Operation is successful\n"
                        "aa 55 0c 00 21 00 0c 00 f0 00 00 00 01 02 03 04 05 06 07 08"
                        " 00 00 00 00 00 00 00 00 00 00 00 00 4c\n");
    // The short form: system parameters (81 bytes) answered in group 8.
    ProgramRun params = arm(sim, {"send", "7", "--payload", std::string(148, '0'), "--handler", "replySystemParameters"});
    // The 148 hex digits are 74 bytes. A frame without a sub number adds 6 bytes for marker, group
    // and length and 1 for the checksum, which makes the 81.
    EXPECT_EQ(params.rc, 0) << params.err;
    EXPECT_EQ(params.out, "System parameter is ok\naa 55 08 00 09 00 78 00 88\n");
}

TEST(OrvextoolArm, FailuresGoToStandardErrorWithExitOne)
{
    {
        // The request is dropped: one request, no retry, and the tool ends
        // on its time-out's message.
        ArmsimProcess sim({"--port", "0", "--fault", "drop,group=15"});
        // The time-out is set explicitly because the simulator never answers this request, so the
        // tool waits it out in full.
        ProgramRun r = arm(sim, {"--timeout", "900", "status"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Connection overtime\n");
        const std::string events = sim.stop();
        // No "tx" line stands between the request and the close, and there is no second "rx": the
        // request arrived intact, went unanswered and was not repeated.
        EXPECT_EQ(events, "open 1\nrx 15/1 9 ok\nfault drop\nclose 1\n");
    }
    {
        // A port nobody listens on: refused at once, with the connect's box.
        ArmsimProcess sim({"--port", "0"});
        // The simulator is started only to get a port number that was free a moment ago. Once it
        // has stopped, nothing listens there.
        std::string port = sim.port();
        sim.stop();
        // The refusal itself is told apart from a time-out by the socket
        // sink's own tests (error 10061); here the tool reports it.
        ProgramRun r = run(kOrvextool, {"arm", "--port", port, "--no-ping", "status"});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, "box: Can not connect to the server! (127.0.0.1, port " + port + ")\n"
                         "Connections is failed,please check the communication setting is all right.\n");
    }
    {
        // count=1 spoils only the first reply. The second command goes to the same simulator and
        // passes, which shows that the fault is used up and that the bad reply did no lasting
        // harm.
        ArmsimProcess sim({"--port", "0", "--fault", "badsum,count=1"});
        ProgramRun bad = arm(sim, {"runstate"});
        EXPECT_EQ(bad.err, "Check code error\n");
        ProgramRun good = arm(sim, {"runstate"});
        EXPECT_EQ(good.rc, 0);
    }
}

TEST(Armsim, CommandLineErrorsExitWithUsage)
{
    // Each row breaks one rule: no arguments at all, a port that is no number, an unknown fault, a
    // group that is no number, a misspelt key, options lacking their value, and faults lacking a
    // part they need.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "x"},
        {"--port", "0", "--fault", "explode"},
        {"--port", "0", "--fault", "drop,group=a"},
        {"--port", "0", "--state", "2,detial=1"},
        {"--port", "0", "--job-ms"},
        {"--port", "0", "--fault", "code,value=1"},
        {"--port", "0", "--fault", "cut"},
        {"--port", "0", "--store"},
    };
    for (const auto& args : bad) {
        // run() waits for the program's end, so a row that the simulator accepted would leave it
        // serving and the test hanging here instead of failing.
        ProgramRun r = run(kArmsim, args);
        // The last argument names the row in a failure message. The empty row needs its own branch
        // because back() must not be called on an empty vector.
        EXPECT_EQ(r.rc, 2) << (args.empty() ? "" : args.back());
        EXPECT_NE(r.err.find("usage: armsim --port P"), std::string::npos);
    }
}

// A job written byte by byte, downloaded by the tool, arrives unchanged.
TEST(OrvextoolArmDownload, AJobArrivesUnchangedAndIsJudgedSound)
{
    namespace fs = std::filesystem;
    // ORVEX_HOME has to be set before these tests run: std::getenv gives null for a missing
    // variable, and a path cannot be made from that.
    const fs::path home = std::getenv("ORVEX_HOME");
    const fs::path store = home / "store";
    fs::create_directories(store);
    const jobbytes::Bytes job = jobbytes::build("cut plate");
    const fs::path path = home / "plate.vru";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the tool opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                                static_cast<std::streamsize>(job.size()));
    ArmsimProcess sim({"--port", "0", "--store", store.string()});
    ProgramRun r = arm(sim, {"download", path.string()});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "progress 100\ndownloaded \"plate.vru\" 656 bytes\n");
    EXPECT_EQ(r.err, "");
    std::string events = sim.stop();
    // The order of the lines is part of the check: the file is complete, then the job is judged,
    // and only then does the answer to group 4 go out.
    EXPECT_NE(events.find("file 1 \"plate.vru\" 656 complete\njob 1 ok\ntx 4/- 9 0\n"), std::string::npos) << events;
    // The simulator names stored files by their running number, so the first one received is 1.bin
    // whatever name the tool sent.
    std::ifstream in(store / "1.bin", std::ios::binary);
    jobbytes::Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(stored == job);
    fs::remove(path);
}

TEST(OrvextoolArmDownload, BoxesAnswersAndTheOfflineCopy)
{
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("ORVEX_HOME");
    const jobbytes::Bytes job = jobbytes::build("job");
    const fs::path path = home / "job.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                                static_cast<std::streamsize>(job.size()));
    {
        // Parameters differ and are accepted; the file is refused four times.
        ArmsimProcess sim({"--port", "0", "--fault", "code,group=7,value=-1015", "--fault",
                           "code,group=1,value=-1047,count=4"});
        const fs::path offline = home / "kept.VRU";
        // --params-ok answers the parameter box with OK, so the download goes on to the second
        // fault; without it the answer is Cancel, as the next block shows. --offline gives the
        // file for the copy that is offered after the failure.
        ProgramRun r = arm(sim, {"download", path.string(), "--name", "N1", "--params-ok", "--offline", offline.string()});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "box: The parameters of device do not match the parameters of software [OK]\n"
                         "box: Fail to create file\n"
                         "box: Whether to save as offline file? [OK]\n");
        // The offline copy must be the job byte for byte, although the download itself failed with
        // exit code 1.
        std::ifstream in(offline, std::ios::binary);
        jobbytes::Bytes copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(copy == job);
    }
    {
        // Declined parameters end the download quietly, as a failure.
        ArmsimProcess sim({"--port", "0", "--fault", "code,group=7,value=-1015"});
        ProgramRun r = arm(sim, {"download", path.string()});
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.err, "box: The parameters of device do not match the parameters of software [Cancel]\n");
    }
    {
        // The stored path sends a badly received file again.
        ArmsimProcess sim({"--port", "0", "--fault", "code,group=4,value=1,count=1"});
        ProgramRun r = arm(sim, {"download", "--stored", path.string()});
        EXPECT_EQ(r.rc, 0) << r.err;
        // The count of 1 spoils only the first end answer, so the file is sent twice and "progress
        // 100" is printed for both passes, while "downloaded" appears once.
        EXPECT_EQ(r.out, "progress 100\nprogress 100\ndownloaded \"job.bin\" 656 bytes\n");
        std::string events = sim.stop();
        EXPECT_NE(events.find("job 2 ok\ntx 4/- 9 0\n"), std::string::npos) << events;
        // Group 7 carries the parameters and "-" stands for a frame without a sub number. The
        // stored path must not send them at all.
        EXPECT_EQ(events.find("rx 7/-"), std::string::npos);
    }
    fs::remove(path);
}

TEST(OrvextoolArmJog, PressesAndReleases)
{
    {
        ArmsimProcess sim({"--port", "0", "--hex"});
        ProgramRun r = arm(sim, {"jog", "right", "--mm", "10", "--hold", "0"});
        EXPECT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(r.out, "start ok\nstop ok\n");
        std::string events = sim.stop();
        // 10 mm at 6400 pulses per 72 mm: 889 pulses (0x379).
        EXPECT_NE(events.find("rx 14/8 17 ok aa550e00110008001100000079030000b3\n"), std::string::npos) << events;
    }
    {
        ArmsimProcess sim({"--port", "0"});
        ProgramRun r = arm(sim, {"jog", "up", "--presses", "2", "--hold", "0"});
        EXPECT_EQ(r.rc, 0) << r.err;
        // The second press comes while the first still holds, so it is ignored on the tool's side:
        // the events below show two requests, the start and the stop, not three.
        EXPECT_EQ(r.out, "start ok\nstart ignored\nstop ok\n");
        EXPECT_EQ(sim.stop(), "open 1\nrx 14/6 13 ok\ntx 14/6 13 240\nrx 14/6 13 ok\ntx 14/6 13 240\nclose 1\n");
    }
    {
        ArmsimProcess sim({"--port", "0", "--fault", "code,group=14,value=-1045"});
        ProgramRun r = arm(sim, {"jog", "left", "--hold", "0"});
        EXPECT_EQ(r.rc, 1);
        // The fault has no count, so it meets the stop as well as the start. A failed start does
        // not keep the tool from sending the stop.
        EXPECT_EQ(r.out, "start failed\nstop failed\n");
    }
}

// Pulses follow the chosen device's motor: device N of the settings folder,
// else its current device, else the default ARM device (6400 per 72 mm).
TEST(OrvextoolArmJog, PulsesComeFromTheChosenDevice)
{
    {
        // The settings are saved to disk inside this block because the tool is another process and
        // can only read them from there.
        CKSetting setting;
        for (UINT rp : {3200u, 12800u}) {
            auto* device = new CKDevice(CKDevice::DEFAULT_ARM_TYPE_CODE, rp == 3200u ? L"slow" : L"fine");
            ASSERT_NE(device->getMotorX(), nullptr);
            device->getMotorX()->m_uiRp = rp;
            setting.addDevice(device);
        }
        // The devices are numbered before one is chosen by number. In the order they were added, 0
        // is "slow" with 3200 pulses and 1 is "fine" with 12800, which becomes the current device.
        setting.renumberDevices();
        ASSERT_TRUE(setting.setCurrentDevice(1));
        ASSERT_TRUE(setting.saveDevices());
    }
    struct Case {
        std::vector<std::string> device;
        const char* pulses; // of 10 mm, as the frame's little-endian hex
    };
    // The pulses are 10 * m_uiRp / 72, rounded to the nearest. 3200 gives 444, which is 0x1bc, and
    // 12800 gives 1778, which is 0x6f2; the low byte comes first in the frame.
    const std::vector<Case> cases = {
        {{"--device", "0"}, "bc010000"}, // 444.4 -> 444
        {{}, "f2060000"},                // the current device: 1777.8 -> 1778
    };
    for (const Case& c : cases) {
        ArmsimProcess sim({"--port", "0", "--hex"});
        std::vector<std::string> args = c.device;
        args.insert(args.end(), {"jog", "right", "--mm", "10", "--hold", "0"});
        ProgramRun r = arm(sim, args);
        EXPECT_EQ(r.rc, 0) << r.err;
        std::string events = sim.stop();
        // The text searched for stops after the pulses, so the checksum that follows, which
        // changes with them, needs no value of its own here.
        EXPECT_NE(events.find("rx 14/8 17 ok aa550e001100080011000000" + std::string(c.pulses)), std::string::npos)
            << events;
    }
    ArmsimProcess sim({"--port", "0"});
    ProgramRun missing = arm(sim, {"--device", "5", "jog", "up"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_EQ(missing.err, "orvextool: there is no device 5\n");
    // PressesAndReleases expects the default device's 889 pulses, so saved devices left in the
    // shared home could change its result.
    std::filesystem::remove_all(std::filesystem::path(std::getenv("ORVEX_HOME")) / "ini" / "Device");
}

} // namespace

TEST(OrvextoolControllerTools, SyslogFirmwareAndSpeedCurveAgainstTheSimulator)
{
    const std::filesystem::path home = std::getenv("ORVEX_HOME");
    {
        std::ofstream(home / "sys.log", std::ios::binary) << "line one\r\n\xC8\xD5";
        // The length is given because the data holds a zero byte; without it the string would end
        // after "E".
        std::ofstream(home / "err.bin", std::ios::binary) << std::string("E\0R", 3);
        std::ofstream curve(home / "curve.bin", std::ios::binary);
        for (int i = 0; i < 28; ++i)
            curve.put(static_cast<char>(i));
    }
    ArmsimProcess sim({"--port", "0", "--log", (home / "sys.log").string(), "--error-file",
                       (home / "err.bin").string(), "--versions", "58140007,V2.15,V1.5,T3,2026-01-02,99",
                       "--curve", (home / "curve.bin").string(), "--curve-chunk", "5"});
    // Unlike arm(), this takes the command as a parameter, since syslog, firmware and speedcurve
    // stand where "arm" does and accept the same connection options.
    auto tool = [&](const char* command, std::vector<std::string> args) {
        std::vector<std::string> all = {command, "--port", sim.port(), "--no-ping"};
        all.insert(all.end(), args.begin(), args.end());
        return run(kOrvextool, all);
    };
    ProgramRun r = tool("syslog", {"read", "--save", "saved.txt"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "line one\r\n\xE6\x97\xA5");
    // The log has eleven characters: eight in "line one", the line break's two, and one made from
    // the last two bytes. At two bytes each that is 22.
    EXPECT_EQ(std::filesystem::file_size(home / "saved.txt"), 22u);
    // The Debug menu's output-to-file mode: the start request goes to the
    // debug command file, the controller hears nothing.
    std::filesystem::remove(platform::mapPath(L"C:\\job.tmp"));
    r = tool("syslog", {"--output-to-file", "read"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::ifstream debug(platform::mapPath(L"C:\\job.tmp"), std::ios::binary);
    // A frame of nine bytes: group 0f 00, length 09 00, sub number 02 00, and 0x19 as the low byte
    // of the sum 0x119. The explicit 9 is needed because of the zero bytes inside.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(debug), {}),
              std::string("\xAA\x55\x0F\x00\x09\x00\x02\x00\x19", 9));
    r = tool("syslog", {"error", "-o", "e.dru"});
    EXPECT_EQ(r.rc, 0) << r.err;
    std::ifstream e(home / "e.dru", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(e), {}), std::string("E\0R", 3));

    r = tool("firmware", {"versions"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Only the text up to the Panel line is compared; "Panel=Wrong data\n" is 17 characters long.
    // If "Panel=" were missing, npos + 17 would wrap round to 16 and the short piece would fail
    // the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find("Panel=") + 17),
              "Device No.=58140007\nFirmware Version=V2.15\nFPGA Version=V1.5\nThird Version=T3\n"
              "Firmware Programme Time=2026-01-02\nPanel=Wrong data\n");
    r = tool("firmware", {"info"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // Twenty rows, each its index and its word.
    EXPECT_EQ(r.out.substr(0, 13), "0 0x5A000000\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20);
    EXPECT_NE(r.out.find("\n19 0x"), std::string::npos) << r.out;

    r = tool("speedcurve", {"read", "--save-to-file"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The file holds the bytes 0 to 27, read as little-endian words: bytes 0 and 1 give 256, bytes
    // 2 and 3 give 770. Bytes 6 and 7 (1798) are printed before 4 and 5 (1284). The second sample
    // starts at byte 12 (0x0d0c, 3340), so a sample takes 12 bytes and the last four bytes make no
    // third one.
    EXPECT_EQ(r.out, "samples 2\nsample 0 256 770 1798 1284\nsample 1 3340 3854 4882 4368\n");
    r = tool("speedcurve", {"read", "--from-file", "-o", "copy.txt"});
    EXPECT_EQ(r.out, "samples 2\nsample 0 256 770 1798 1284\nsample 1 3340 3854 4882 4368\n");
    // Two samples of four 2-byte values make the 16; the file has four bytes besides.
    EXPECT_EQ(std::filesystem::file_size(home / "copy.txt"), 4u + 16u);
    const std::string events = sim.stop();
    EXPECT_NE(events.find("tx 11/5 37 290"), std::string::npos);
}

TEST(OrvextoolControllerTools, FirmwareChecksNewestAndSingleFileUpgrade)
{
    const std::filesystem::path home = std::getenv("ORVEX_HOME");
    const std::filesystem::path fw = home / "fwtool";
    std::filesystem::create_directories(fw);
    std::ofstream(fw / "main216_0413.bup") << "main";
    std::ofstream(fw / "panel90_0413.bup") << "panel";
    std::ofstream(home / "main100_0413.bup", std::ios::binary) << std::string(1000, 'x');
    std::ofstream(home / "main100_1413.bup") << "x";

    ProgramRun r = run(kOrvextool, {"firmware", "check", "main100_0413.bup", "main100_1413.bup", "main100_10413.bup"});
    // No file main100_10413.bup was written, yet it matches: the check goes by the name alone.
    EXPECT_EQ(r.out, "main100_0413.bup match\nmain100_1413.bup no\nmain100_10413.bup match\n");
    r = run(kOrvextool, {"firmware", "newest", "fwtool", "--firmware", "V2.15", "--fpga", "V1.5", "--panel", "100"});
    // V2.15 compares as 215, so main216 is newer, and panel90 is older than 100. The folder holds
    // no file for the FPGA.
    EXPECT_EQ(r.out, "main main216_0413.bup newer\nfpga missing\npanel panel90_0413.bup old\n");

    ArmsimProcess sim({"--port", "0", "--fault", "code,group=4,value=1,count=1"});
    auto upgrade = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = {"firmware", "--port", sim.port(), "--no-ping"};
        all.insert(all.end(), extra.begin(), extra.end());
        return run(kOrvextool, all);
    };
    // The first end packet carries code 1: the upgrade fails.
    r = upgrade({"upgrade", "main100_0413.bup"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("box: Faild to send file"), std::string::npos) << r.err;
    r = upgrade({"upgrade", "main100_0413.bup"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "box: Confirm the device was on and connected please! [OK]\nbox: Sending data successfully\n");
    EXPECT_NE(r.out.find("progress 100"), std::string::npos);
    // A file that does not match is asked about; Cancel ends the command.
    r = upgrade({"--cancel", "upgrade", "main100_1413.bup"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "box: Firmware does not match software [Cancel]\n");
    const std::string events = sim.stop();
    // Both transfers arrived whole with all 1000 bytes, even the one the tool reported as failed,
    // since the fault only changed the answer to its end packet.
    EXPECT_NE(events.find("firmware 1 kind 1 \"main100_0413.bup\" 1000 complete"), std::string::npos) << events;
    EXPECT_NE(events.find("firmware 2 kind 1 \"main100_0413.bup\" 1000 complete"), std::string::npos);
}

TEST(ArmTools, BambooMeasureEvaluatesTheSimulatorsFocusSamples)
{
    // 1000, 1003, 1005 and 1001 share the first cluster (84 samples), 2000
    // makes the second (21): the sensor value is the first cluster's mean.
    const std::string samples = "1000,1003,1005,1001,2000";
    // Five values repeated over 105 samples give 21 of each. The first cluster's sum is 4009 * 21
    // = 84189, and divided by 84 in whole numbers that is 1002.
    const std::string expected = std::to_string((1000 + 1003 + 1005 + 1001) * 21 / 84);
    // `spoil` holds simulator options that damage the measurement. A bad checksum still prints the
    // value but exits with 2, while a wrong length or code prints nothing on standard output and
    // exits with 1.
    struct Case {
        std::vector<std::string> spoil;
        int rc;
        std::string printed;
    } cases[] = {
        {{}, 0, "sensor " + expected + "\n"},
        {{"--focus-badsum"}, 2, "sensor " + expected + ", bad checksum\n"},
        {{"--focus-length", "211"}, 1, ""},
        {{"--focus-code", "1"}, 1, ""},
        {{"--focus-code", "-1041"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--port", "0", "--focus-samples", samples};
        args.insert(args.end(), c.spoil.begin(), c.spoil.end());
        ArmsimProcess sim(args);
        ProgramRun r = run(kOrvextool, {"bamboo", "measure", "--port", sim.port(), "--no-ping", "--params-ok"});
        EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
        EXPECT_EQ(r.out, c.printed) << r.err;
        const std::string events = sim.stop();
        EXPECT_NE(events.find("file 1 \"FocusTest\""), std::string::npos) << events;
    }
}

TEST(ArmTools, BambooHeightReadsTheMapFile)
{
    const std::string path = std::string(ORVEX_BIN_DIR) + "/bamboo_map.txt";
    {
        // The inner block closes the stream, so the map is on disk before the tool reads it.
        std::ofstream f(path);
        f << "2 3 0 0 10 20\n0 1 2\n10 11 12\n";
    }
    ProgramRun r = run(kOrvextool, {"bamboo", "height", path, "7.5", "10"});
    EXPECT_EQ(r.rc, 0) << r.err;
    // The three columns spread over x from 0 to 10 and the two rows over y from 0 to 20. x = 7.5
    // lies halfway between the second and third columns, giving 1.5 and 11.5 in the two rows, and
    // y = 10 lies halfway between the rows, giving 6.5.
    EXPECT_EQ(r.out, "6.500000\n");
    r = run(kOrvextool, {"bamboo", "height", path + ".missing", "1", "1"});
    EXPECT_EQ(r.rc, 1);
}
