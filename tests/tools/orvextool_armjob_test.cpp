// orvextool armrow and armramp run as programs: engraving runs to line
// commands, the too-long run, and ramp lines near 2^32 from standard input.
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/settings/device.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/path_map.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kTool = std::string(ORVEX_BIN_DIR) + "/orvextool";

// Gives the base's hooks empty bodies, so that a test can call the base's writing methods one by
// one and lay out a job file without any drawing.
class WriterRunner : public CKArmRunnerBase {
public:
    explicit WriterRunner(CKJobExporter* sink) : CKArmRunnerBase(L"row", sink, nullptr, nullptr) {}
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
};

std::string runTool(const std::vector<std::string>& args, int& exitCode)
{
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const platform::ProcessResult r = platform::runProcess(argv, 300000, &out);
    EXPECT_TRUE(r.started);
    exitCode = r.exitCode;
    return out;
}

// Runs the tool with standard input from a file; answers standard output.
std::string runWithInput(const std::vector<std::string>& args, const std::string& input, int& exitCode)
{
    const std::string in = platform::programFolder() + "stdin.txt";
    const std::string out = platform::programFolder() + "stdout.txt";
    // The unnamed stream is destroyed at the end of this statement, which puts the input on disk
    // before the tool is started.
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // O_TRUNC matters because each call uses the same file: without it a short answer would be
    // followed by the tail of a longer earlier one. Standard error is not redirected.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {kTool};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must neither change nor go away until the
    // spawn is done.
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal has no exit code and gives -1, which no test here expects.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream result(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
}

} // namespace

TEST(OrvextoolArmJob, RowCommands)
{
    // Exit 2 goes with arguments refused before any output: a flag other than 0 or 1, a length of
    // 0 or 2^32, a third number without --energy or a missing one with it, no runs at all. Exit 1
    // is a run found too long while writing: 134217727, 2^27 - 1, still fits, and one more does
    // not. The last line of a good row gives the sum low byte first, so 0x436 reads 36 04.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    } cases[] = {
        // 0x97 + 0xC8 + 0x80 + 0x96 + 0x7F + 0x28 + 0x80 + 0x9A = 0x436.
        {{"1:200", "0:127", "1:32768"}, 0, "97 00 C8 80\n96 00 7F\n28 00 80 00\n9A 00 36 04\n"},
        {{"1:134217727"}, 0, "2F FF FF FF\n9A 00 C6 03\n"},
        {{"--energy", "1:300:9", "0:310:2"}, 0, "95 01 09 00 2C 81 02 0A\n9A 00 F2 01\n"},
        // The run before the long one is written; then the error.
        {{"1:5", "1:134217728"}, 1, "96 00 85\n"},
        {{"1:4294967296"}, 2, ""},
        {{"2:5"}, 2, ""},
        {{"1:0"}, 2, ""},
        {{"1:5:3"}, 2, ""},
        {{"--energy", "1:5"}, 2, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"armrow"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int code = -1;
        EXPECT_EQ(runTool(args, code), c.out) << args.size();
        EXPECT_EQ(code, c.exitCode);
    }
}

TEST(OrvextoolArmJob, RampLines)
{
    // Several inputs lie above 2^31, up to 4294967295, and would turn negative in a signed 32-bit
    // number. The paired lines differ in one input: limitPeakSpeed with 5 lowers the peak to
    // 65536, with 100 it leaves 196608 as given; fitDecelRamp with 10 answers 10, with 100 it
    // answers 14. The empty last line gives no answer, so 13 lines yield 12.
    const std::string input = "rampPulses 65536 65536 0\n"
                              "rampPulses 4294967040 0 512\n"
                              "accelPulses 2147483648 4294967295 1073741824\n"
                              "decelPulses 196608 65636 65536\n"
                              "peakForPulses 65536 65536 6\n"
                              "limitPeakSpeed 196608 65536 65536 5 65536\n"
                              "limitPeakSpeed 196608 65536 65536 100 65536\n"
                              "fitAccelRamp 65536 655360 10 65536\n"
                              "fitAccelRamp 3221225472 4294967295 4294967295 1073741824\n"
                              "fitDecelRamp 65536 327680 10 65536\n"
                              "fitDecelRamp 65536 327680 100 65536\n"
                              "peakForTriangle 65536 65536 9 65536 65536 6553600\n"
                              "\n";
    int code = -1;
    // limitPeakSpeed prints the new peak first, then the call's result.
    EXPECT_EQ(runWithInput({"armramp"}, input, code),
              "1\n32766\n16385\n6\n131072\n65536 0\n196608 6\n5 196608\n0 1073741824\n10 65536\n14 65536\n131072\n");
    EXPECT_EQ(code, 0);
    // Bad lines are reported and skipped; the run fails.
    EXPECT_EQ(runWithInput({"armramp"}, "rampPulses 1 2\nnoSuch 1\nrampPulses 1 2 -3\nrampPulses 0 0 0\n", code), "0\n");
    // Too few numbers, an unknown name and a negative number were the bad lines. The good one
    // after them was still answered with 0, so the failure is remembered to the end rather than
    // stopping the run.
    EXPECT_EQ(code, 1);
}

// jobdump converts with the current device of the program folder.
TEST(OrvextoolArmJob, JobDumpUsesTheCurrentDevice)
{
    const std::string job = platform::programFolder() + "row.bin";
    {
        auto* sink = new CKFileJobExporter(CString(platform::fromUtf8(job).c_str()));
        ASSERT_TRUE(sink->open());
        WriterRunner runner(sink);
        // 6400 / 72 is about 88.9 pulses per millimetre, so the row's 72 mm come to the 6400
        // pulses queued below.
        runner.setPulsesPerMm(6400.0 / 72.0, 6400.0 / 72.0);
        runner.writeHeaderPlaceholder();
        runner.writeFileStartPlaceholder();
        runner.writeLaserPara(false);
        // 6400 pulses along X: 72 mm on a default device.
        ASSERT_TRUE(runner.startEngraveRowX(100.0, 10.0, CKPoint(72.0, 0.0), 1000.0));
        runner.queueEngraveRun(6400, true, -1);
        // The queued run has to be flushed before the file end is written, or it would not stand
        // inside the row.
        runner.flushEngraveLines();
        runner.writeFileEnd();
        runner.finishFile(CKArmFileStartValues());
        // Closed before the tool, a separate process, reads the file.
        sink->close();
    }
    // Cuts the last bracketed pair from the line that names the row start: from the last opening
    // bracket before the line's end to the next closing one, both included. A dump without such a
    // line gives an empty string, which fails the comparison.
    auto rowStart = [&] {
        int code = -1;
        const std::string dump = runTool({"jobdump", job}, code);
        EXPECT_EQ(code, 0);
        const size_t at = dump.find("ENGRAVE_ROW_START");
        if (at == std::string::npos)
            return std::string();
        const size_t open = dump.rfind('(', dump.find('\n', at));
        return dump.substr(open, dump.find(')', open) - open + 1);
    };
    EXPECT_EQ(rowStart(), "(72.000,0.000)");
    // The program folder's devices are put back afterwards: later tests
    // of this program folder expect them as they were.
    namespace fs = std::filesystem;
    const fs::path devices = platform::programFolder() + "ini/Device";
    const fs::path kept = platform::programFolder() + "ini-Device-kept";
    std::error_code ec;
    // A copy left by a run that broke off would get in the way of the new one and could be put
    // back in its place.
    fs::remove_all(kept, ec);
    const bool hadDevices = fs::exists(devices);
    if (hadDevices)
        fs::copy(devices, kept, fs::copy_options::recursive, ec);
    {
        CKSetting settings;
        auto* device = new CKDevice(14140000, L"half");
        // Half the default 72, so the same 6400 pulses must now come out as 6400 / (6400 / 36) =
        // 36 mm. The job file is not written again; only the saved device differs between the two
        // dumps.
        device->getMotor(CKDevice::AXIS_X)->m_dRl = 36.0;
        settings.addDevice(device);
        settings.setCurrentDevice(0);
        ASSERT_TRUE(settings.saveDevices());
    }
    EXPECT_EQ(rowStart(), "(36.000,0.000)");
    // The folder must be gone before the rename, which cannot replace a folder that holds files.
    // If there was none at the start, removing it is all the restoring needed.
    fs::remove_all(devices, ec);
    if (hadDevices)
        fs::rename(kept, devices, ec);
}
