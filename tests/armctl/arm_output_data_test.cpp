// The job download: its packets worked out by hand, and whole downloads
// against the simulator, scenario by scenario: what the simulator saw, the
// result, the boxes the operator was shown (and answered), the offline copy,
// and that no temporary file is left behind.
#include "orvex/armctl/arm_output_data.h"
#include "armsim_fixture.h"
#include "job_bytes.h"
#include "orvex/armctl/arm_packet.h"
#include "orvex/armctl/socket_io_job_exporter.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/progress.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using jobbytes::Bytes;

// Callers pass the packet size less one, which leaves the closing sum byte out of the comparison;
// verifyChecksum then covers the whole packet, sum included.
Bytes packetOf(const BYTE* p, size_t n) { return Bytes(p, p + n); }

TEST(ArmOutputDataPackets, SystemParametersCarryTheXAndYAxisRecords)
{
    CKDevice device;
    // X keeps the values a new CKMotorSetting starts with, so the X record below also pins those
    // defaults.
    device.setMotor(CKDevice::AXIS_X, new CKMotorSetting);
    auto* y = new CKMotorSetting;
    y->m_iMotorType = 0;
    y->m_uiRp = 0x12345; // only the low 16 bits travel
    y->m_dRl = 0.5;
    y->m_dShiftUnit = 2.0;
    y->m_iHandShiftSpeed = 1000;
    // 258 is 0x0102, so the record must show 02 01: a swapped byte order cannot go unnoticed.
    y->m_iShiftAccel = 258;
    y->m_uiWorkArea = 1300;
    y->m_dOrig = 12.5;
    device.setMotor(CKDevice::AXIS_Y, y);
    // 81 bytes: a head of 8, two axis records of 36 and the sum. The head repeats the length as
    // 0x51. Doubles shrink to 4-byte floats on the way: 12.5 travels as 00 00 48 41.
    BYTE p[81];
    CKArmOutputData::buildSystemParameters(p, &device);
    const Bytes expected = {
        0xAA, 0x55, 0x07, 0x00, 0x51, 0x00, 0x01, 0x00,
        // X: pulse motor, 6400, 0, 72.0f, 1.0f, 50000, 3000, 600, 0.0f, 0
        0x01, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00, 0x90, 0x42, 0x00, 0x00, 0x80, 0x3F,
        0x50, 0xC3, 0x00, 0x00, 0xB8, 0x0B, 0x00, 0x00, 0x58, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00,
        // Y: 0, 0x2345, 0, 0.5f, 2.0f, 1000, 258, 1300, 12.5f, 0
        0x00, 0x00, 0x00, 0x00, 0x45, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x40,
        0xE8, 0x03, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x14, 0x05, 0x00, 0x00, 0x00, 0x00, 0x48, 0x41,
        0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(packetOf(p, 80), expected);
    EXPECT_TRUE(verifyChecksum(p, 81));
}

TEST(ArmOutputDataPackets, CreateRequestKeepsAtMostNineteenNameBytesAndWholeCharacters)
{
    struct Case {
        const wchar_t* name;
        Bytes nameBytes; // the field's bytes before the zero padding
    };
    const std::vector<Case> cases = {
        {L"hello", {'h', 'e', 'l', 'l', 'o'}},
        {L"abcdefghijklmnopqrstuvwxy", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                                        'q', 'r', 's'}},
        // U+4E2D is D6 D0 in CP936: it fits as bytes 18 and 19 ...
        {L"abcdefghijklmnopq\x4E2D", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                                       'q', 0xD6, 0xD0}},
        // ... but not as bytes 19 and 20: it is left out whole.
        {L"abcdefghijklmnopqr\x4E2D", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                                        'q', 'r'}},
    };
    for (const Case& c : cases) {
        // 33 bytes: a head of 8, a name field of 20, the job size in 4 and the sum.
        BYTE p[33];
        CKArmOutputData::buildCreateFileRequest(p, c.name, 1048576);
        Bytes expected = {0xAA, 0x55, 0x01, 0x00, 0x21, 0x00, 0x00, 0x00};
        expected.insert(expected.end(), c.nameBytes.begin(), c.nameBytes.end());
        // The name field ends at byte 28. With at most 19 name bytes its last byte is zero even
        // for the longest name.
        expected.resize(28, 0);
        // The size 1048576 is 0x100000, low byte first.
        expected.insert(expected.end(), {0x00, 0x00, 0x10, 0x00});
        EXPECT_EQ(packetOf(p, 32), expected);
        EXPECT_TRUE(verifyChecksum(p, 33));
    }
}

// --------------------------------------------------------------- downloads

Bytes readFile(const fs::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // result, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stands in for the operator's cancel button: setPercent answers 1 once the percentage reaches the
// limit and 0 before that. With a limit of 50, a report of 39 goes on and one of 78 cancels. A
// negative limit never cancels.
class CancelAt : public CKProgress {
public:
    explicit CancelAt(int percent) : m_iPercent(percent) {}
    void setText(CString) override {}
    int setPercent(int percent) override { return m_iPercent >= 0 && percent >= m_iPercent ? 1 : 0; }

private:
    int m_iPercent;
};

// One row of the scenario table. The members down to cancelAt steer run(), the rest are what it
// must come back with. The defaults describe an undisturbed download, so a scenario sets just what
// differs.
struct Scenario {
    const char* what = "";
    std::vector<const char*> faults;
    Bytes job;
    std::string name = "job";
    bool stored = false;
    bool noListener = false;
    // The answer to the parameter mismatch question only; every other OK/Cancel question is
    // answered OK.
    bool paramsOk = true;
    int cancelAt = -1;
    bool result = true;
    std::vector<std::string> boxes; // questions end in their answer
    std::vector<std::string> lines; // between "open 1" and "close 1"
    bool offlineCopy = false;       // an offline copy of the job is expected
};

struct Outcome {
    bool result = false;
    std::vector<std::string> boxes;
    std::vector<std::string> lines;
    bool copied = false;
    Bytes copy;
};

// Plays one scenario from start to end: sets up a simulator with the faults, puts recording
// handlers in place of the message box and the file dialog, sends the job, restores the handlers
// and gathers what was seen. It compares almost nothing itself; the test holds the Outcome against
// the Scenario.
Outcome run(const Scenario& s)
{
    // ORVEX_HOME has to be set in the environment: getenv gives null otherwise, and a path cannot
    // be made from null.
    const fs::path home = std::getenv("ORVEX_HOME");
    const fs::path offline = home / "offline.VRU";
    // A copy left by an earlier scenario would make the exists() check at the end speak for the
    // wrong run. Removing a file that is not there is no error.
    fs::remove(offline);
    armsim::Options options = withFaults({});
    // Each fault text is parsed alone and its one entry appended, so the faults keep the order of
    // the scenario.
    for (const char* f : s.faults)
        options.faults.push_back(withFaults({f}).faults.front());
    Sim sim(options);
    int port = sim.port();
    std::unique_ptr<Sim> none;
    // The port is read before the second simulator is destroyed. The first one stays up but is not
    // contacted in this scenario.
    if (s.noListener) {
        // A port nobody listens on any more.
        none = std::make_unique<Sim>();
        port = none->port();
        none.reset();
    }

    Outcome out;
    const CString mismatch = L"The parameters of device do not match the parameters of software";
    // Both handlers capture locals of this function by reference, so they may not stay installed
    // after it returns. The former ones are kept and put back below.
    auto previousBox = platform::setMessageBoxHandler([&](const CString& text, UINT type) {
        int answer = IDOK;
        if ((type & MB_TYPEMASK) == MB_OKCANCEL)
            answer = text == mismatch && !s.paramsOk ? IDCANCEL : IDOK;
        std::string line = text.ToNarrow();
        // The port of the run is written P.
        const std::string peer = "(127.0.0.1, port " + std::to_string(port) + ")";
        if (const size_t at = line.find(peer); at != std::string::npos)
            line.replace(at, peer.size(), "(127.0.0.1, port P)");
        // Only questions get their answer appended; a plain OK box is recorded as its bare text.
        if ((type & MB_TYPEMASK) != MB_OK)
            line += answer == IDOK ? " [OK]" : " [Cancel]";
        out.boxes.push_back(line);
        return answer;
    });
    // Saving the offline copy goes through this dialog. The chosen path lacks its extension, so
    // the copy is found under offline.VRU only if the caller adds the default one.
    auto previousDialog = platform::setFileDialogHandler([&](const platform::FileDialogRequest& r, CString& path) {
        EXPECT_EQ(r.defaultExt, CString(L"VRU"));
        EXPECT_EQ(r.fileName, CString(L"File"));
        EXPECT_EQ(r.filter, CString(L"File (*.VRU)|*.VRU|All Files (*.*)|*.*||"));
        path = CString((home / "offline").c_str()); // the dialog adds the extension
        return IDOK;
    });

    CKAlwaysReachable reachable;
    CKSocketIOJobExporter sink(CString(L"127.0.0.1"), port, kLinkTimeoutMs);
    sink.setReachability(&reachable);
    // The pause function does nothing, so waits made through it cost the test no time.
    sink.setSleep([](int) {});
    CKDevice device;
    CancelAt progress(s.cancelAt);
    CKArmOutputData output;
    // The two ways to send: a job file already on disk, or a job just written into an exporter.
    // The progress listener is attached to the job being read, not to the sink.
    if (s.stored) {
        const fs::path path = home / (s.name + ".vru");
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the exporter gets to it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.job.data()),
                                                    static_cast<std::streamsize>(s.job.size()));
        CKFileCachedJobExporter stored(CString(path.c_str()), false);
        stored.setProgress(&progress);
        out.result = output.sendStoredFile(&sink, &stored, &device, CString(path.c_str()));
        fs::remove(path);
    } else {
        CKFileCachedJobExporter job(CString(L""), true);
        // The job has to be written and closed before download() is given it; its size is passed
        // separately.
        EXPECT_TRUE(job.open());
        EXPECT_TRUE(job.write(s.job.data(), static_cast<int>(s.job.size())));
        EXPECT_TRUE(job.close());
        job.setProgress(&progress);
        out.result = output.download(&sink, &job, &device, CString(s.name.c_str()),
                                     static_cast<uint32_t>(s.job.size()));
    }
    platform::setMessageBoxHandler(std::move(previousBox));
    platform::setFileDialogHandler(std::move(previousDialog));

    if (!s.noListener) {
        // The simulator logs on its own time, so its lines are complete only after the close. The
        // sink is still in scope here: the connection must have been closed by the send itself,
        // not by the sink's destructor.
        EXPECT_TRUE(sim.waitFor("close 1"));
        out.lines = sim.lines();
    }
    out.copied = fs::exists(offline);
    if (out.copied)
        out.copy = readFile(offline);
    return out;
}

// Fills in the inputs alone. The expectations stay at their defaults, success without boxes, until
// the caller changes them.
Scenario scenario(const char* what, std::vector<const char*> faults, const Bytes& job, std::string name = "job")
{
    Scenario s;
    s.what = what;
    s.faults = std::move(faults);
    s.job = job;
    s.name = std::move(name);
    return s;
}

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ArmOutputDataDownload, ScenariosAgainstTheSimulator)
{
    const Bytes job = jobbytes::build("job");
    const Bytes mega = jobbytes::ofSize("job", 1 << 20);
    const Bytes big = jobbytes::ofSize("job", 16 << 20);
    // The log is written from the simulator's side: rx or tx, the packet group, its length, then
    // the sum check or the code sent. Here 81 bytes of group 7 arrive sound and are answered with
    // 120, the code that lets the download go on.
    const std::vector<std::string> params = {"rx 7/- 81 ok", "tx 8/- 9 120"};
    const std::vector<std::string> create = {"rx 1/- 33 ok", "tx 2/- 9 100"};
    const std::vector<std::string> refused = {"rx 1/- 33 ok", "fault code", "tx 2/- 9 -1047"};
    auto file = [](int k, const std::string& name, size_t size) {
        return "file " + std::to_string(k) + " \"" + name + "\" " + std::to_string(size) + " complete";
    };
    // The log of one whole transfer, numbered k: create request, file data, the job check and the
    // verdict. The job line says ok even for a nonzero code, because there the fault alone turns
    // the verdict and the data arrived intact.
    auto pass = [&](int k, int code, const std::string& name = "job") {
        std::vector<std::string> p = {create[0], create[1], file(k, name, job.size()), "job " + std::to_string(k) + " ok"};
        if (code != 0)
            p.push_back("fault code");
        p.push_back("tx 4/- 9 " + std::to_string(code));
        return p;
    };
    // run() answers this question with OK, so each scenario that lists it also expects an offline
    // copy.
    const std::string offer = "Whether to save as offline file? [OK]";
    const std::string sendFailed = "Failed to send the file.";

    std::vector<Scenario> scenarios;
    {
        Scenario s = scenario("plain", {}, job);
        s.lines = cat({params, pass(1, 0)});
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("parameters differ, OK", {"code,group=7,value=-1015"}, job);
        // Accepting the mismatch leads on to the same transfer as in the plain case.
        s.boxes = {"The parameters of device do not match the parameters of software [OK]"};
        s.lines = cat({{"rx 7/- 81 ok", "fault code", "tx 8/- 9 -1015"}, pass(1, 0)});
        scenarios.push_back(s);
    }
    {
        // Declined: quiet, no offline question, and not a success.
        Scenario s = scenario("parameters differ, Cancel", {"code,group=7,value=-1015"}, job);
        s.paramsOk = false;
        s.result = false;
        s.boxes = {"The parameters of device do not match the parameters of software [Cancel]"};
        s.lines = {"rx 7/- 81 ok", "fault code", "tx 8/- 9 -1015"};
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("three refusals", {"code,group=1,value=-1047,count=3"}, job);
        // A refused create request is simply sent again, without a box: three refusals and a
        // fourth try that passes.
        s.lines = cat({params, refused, refused, refused, pass(1, 0)});
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("four refusals", {"code,group=1,value=-1047,count=4"}, job);
        s.result = false;
        s.boxes = {"Fail to create file", offer};
        // Four requests are the limit. The fourth refusal ends the download before any file data
        // is sent.
        s.lines = cat({params, refused, refused, refused, refused});
        s.offlineCopy = true;
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("bad transfer twice", {"code,group=4,value=1,count=2"}, job);
        // A bad verdict starts the transfer over from the create request, on the same connection,
        // so the file numbers run 1, 2, 3.
        s.lines = cat({params, pass(1, 1), pass(2, 1), pass(3, 0)});
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("bad transfer five times", {"code,group=4,value=1,count=5"}, job);
        s.result = false;
        s.boxes = {sendFailed, offer};
        // Five transfers are the limit; the fifth bad verdict gives up.
        s.lines = cat({params, pass(1, 1), pass(2, 1), pass(3, 1), pass(4, 1), pass(5, 1)});
        s.offlineCopy = true;
        scenarios.push_back(s);
    }
    {
        // The damaged verdict is asked for again with its code field as it came.
        Scenario s = scenario("damaged verdict", {"badsum,group=4,count=1"}, job);
        auto p = pass(1, 0);
        // The fault is logged just ahead of the verdict it damages, hence the place before the
        // last line. The 9-byte request of group 3 that follows fetches the verdict again; the
        // file is not sent a second time.
        p.insert(p.end() - 1, "fault badsum");
        s.lines = cat({params, p, {"rx 3/- 9 ok", "tx 4/- 9 0"}});
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("cut stream", {"cut,after=1000"}, big);
        s.result = false;
        // Unlike a bad verdict, a lost connection is not retried: the log holds a single create
        // request.
        s.boxes = {"Error when sending data.", sendFailed, offer};
        s.lines = cat({params, create,
                       {"fault cut", "file 1 \"job\" 1000/" + std::to_string(big.size()) + " incomplete"}});
        s.offlineCopy = true;
        scenarios.push_back(s);
    }
    {
        // Two of three blocks are out when the listener cancels at 78 %.
        Scenario s = scenario("cancel at 50 %", {}, mega);
        s.cancelAt = 50;
        s.result = false;
        // The cancel itself shows no error box, only the offline question. The first block, 409600
        // of 1048576 bytes, reports 39 % and passes the limit of 50.
        s.boxes = {offer};
        s.lines = cat({params, create, {"file 1 \"job\" 819200/" + std::to_string(mega.size()) + " incomplete"}});
        s.offlineCopy = true;
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("no listener", {}, job);
        s.noListener = true;
        s.result = false;
        s.boxes = {"Can not connect to the server! (127.0.0.1, port P)",
                   "Connections is failed,please check the communication setting is all right.", offer};
        s.offlineCopy = true;
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("name of 25 characters", {}, job, "abcdefghijklmnopqrstuvwxy");
        // The 25 letters reach the simulator as the first 19, the most the name field takes.
        s.lines = cat({params, pass(1, 0, "abcdefghijklmnopqrs")});
        scenarios.push_back(s);
    }
    {
        Scenario s = scenario("name of 5 characters", {}, job, "hello");
        s.lines = cat({params, pass(1, 0, "hello")});
        scenarios.push_back(s);
    }
    {
        // The stored path: no axis records, and a bad transfer is sent again.
        Scenario s = scenario("stored file, bad transfer once", {"code,group=4,value=1,count=1"}, job, "stored");
        s.stored = true;
        // The stored file goes out under its file name, extension included.
        s.lines = cat({pass(1, 1, "stored.vru"), pass(2, 0, "stored.vru")});
        scenarios.push_back(s);
    }

    const fs::path tmp = fs::path(std::getenv("ORVEX_HOME")) / "Tmp";
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        Outcome o = run(s);
        EXPECT_EQ(o.result, s.result);
        EXPECT_EQ(o.boxes, s.boxes);
        if (!s.noListener) {
            // Exactly one open and one close are expected, so all repeats within a scenario share
            // one connection.
            std::vector<std::string> lines = cat({{"open 1"}, s.lines, {"close 1"}});
            EXPECT_EQ(o.lines, lines);
        }
        EXPECT_EQ(o.copied, s.offlineCopy);
        if (s.offlineCopy) {
            // The copy has to be the whole job, also where the transfer was cut or cancelled
            // partway.
            EXPECT_TRUE(o.copy == s.job);
        }
        // No path leaves the temporary job file behind.
        EXPECT_TRUE(!fs::exists(tmp) || fs::is_empty(tmp));
    }
}

} // namespace
