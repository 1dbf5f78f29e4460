// The workbench calibration job: the Z move byte by byte (constant, ramped
// with the peak the length allows, none for 0 pulses), the job written to
// an offline file with its sums, the light-out outputs, fast preview, the
// preview line of the Z move and the debug job file in the dump folder.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "orvex/armctl/arm_cmd_io.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/calibration_runner.h"
#include "orvex/document/document.h"
#include "orvex/jobs/speed_ramps.h"
#include "orvex/settings/app_setting.h"
#include "orvex/settings/device.h"
#include "orvex/settings/motor_setting.h"
#include "orvex/settings/setting.h"
#include "platform/codepage.h"
#include "platform/dc.h"
#include "platform/path_map.h"
#include "shapecore/model/exception.h"
#include "shapecore/model/kelm_base.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using armtest::Bytes;
using armtest::MemorySink;
using armtest::u32;

constexpr int GU_TORQ = 70140000;

// Sets up what a runner needs, and the order of the members matters. They are built from top to
// bottom, so the kernel is up before the settings and the document exist, and it is cleaned up
// after they are gone. settings must come before previous, whose initializer already hands out its
// address.
struct Calibration {
    struct Kernel {
        Kernel() { CKKelmBase::initialize(); }
        ~Kernel() { CKKelmBase::cleanUp(); }
    } kernel;
    CKSetting settings;
    CKSetting* previous = setAppSetting(&settings);
    CKDoc doc;
    std::unique_ptr<CKDevice> device{new CKDevice(GU_TORQ, L"torq")};
    Calibration()
    {
        doc.OnNewDocument();
        // Z: 7200 pulses per 72 mm of real travel = 100 per mm.
        device->getMotor(CKDevice::AXIS_Z)->m_uiRp = 7200;
    }
    // The body runs before the members are destroyed, so the application setting stops pointing at
    // settings while that object still exists.
    ~Calibration() { setAppSetting(previous); }
};

// The Z moves (dA 5791) of a job body: (opcode, offset).
std::vector<size_t> zMoves(const Bytes& job, size_t from)
{
    // Only the offset of each opcode byte is kept. Callers read fields relative to it, such as the
    // pulses at offset + 8.
    std::vector<size_t> out;
    size_t at = from;
    while (at < job.size()) {
        // An opcode without a known length ends the walk. Its size can't be stepped over, and a
        // length of 0 could keep the loop in place for ever.
        const int fixed = armCommandLength(job[at]);
        if (fixed <= 0)
            break;
        // dA is a 16-bit value with the low byte first, at bytes 2 and 3 of both move commands.
        if ((job[at] == KMCMD_SHIFT_AD || job[at] == KMCMD_CONSTANT) && (job[at + 2] | (job[at + 3] << 8)) == 5791)
            out.push_back(at);
        // Tested after the match and before the step, so whatever follows the end command, such as
        // the file sum, is not decoded as commands.
        if (armIsEndCommand(job[at]))
            break;
        // A command may carry data behind its fixed part. The size of that data is worked out from
        // the command itself, hence the pointer to its first byte.
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
    }
    return out;
}

// Moves along X or Y with a laser bit set.
size_t countLaserMoves(const Bytes& job, size_t from)
{
    size_t count = 0;
    size_t at = from;
    while (at < job.size()) {
        const int fixed = armCommandLength(job[at]);
        if (fixed <= 0)
            break;
        // The same walk as in zMoves with the axis test turned round: any dA other than Z counts,
        // if the flags word at offset 4 has the left or the right laser bit.
        if ((job[at] == KMCMD_SHIFT_AD || job[at] == KMCMD_CONSTANT) && (job[at + 2] | (job[at + 3] << 8)) != 5791 &&
            (u32(job, at + 4) & (ARM_FLAG_LEFT_LASER | ARM_FLAG_RIGHT_LASER)) != 0)
            ++count;
        if (armIsEndCommand(job[at]))
            break;
        at += static_cast<size_t>(fixed) + static_cast<size_t>(armCommandTrailingLength(&job[at]));
    }
    return count;
}

} // namespace

TEST(CalibrationRunner, ZMovesByteByByte)
{
    Calibration c;
    auto* sink = new MemorySink;
    CKCalibrationRunner runner(&c.doc, L"MovePlat", sink, &c.settings, nullptr);
    runner.useDevice(c.device.get());
    // All pulse figures below rest on this scale, so the test stops here if it is wrong.
    ASSERT_DOUBLE_EQ(runner.zPulsesPerMm(), 100.0);

    // vs = 10, vr = 100, a = 1000, L = 5: 100^2 - 10^2 over 1000 is 9.9 > 5,
    // so the peak is the triangle's sqrt(10^2 + 1000 x 5) = 71.4, not the
    // 7.07 below the start speed.
    runner.writeZMove(5.0, 100.0, 100.0, 10.0, 1000.0);
    // The ramped command: opcode at 0, dA at 2, flags at 4, the two distances at 8 and 12, start
    // speed, peak and end speed at 16, 20 and 24, acceleration and deceleration at 28 and 32, the
    // pulse where slowing begins at 36, power at 40 and the sum in the last byte.
    ASSERT_EQ(sink->bytes.size(), 43u);
    const Bytes& b = sink->bytes;
    EXPECT_EQ(b[0], KMCMD_SHIFT_AD);
    EXPECT_EQ(b[2] | (b[3] << 8), 5791);
    // The comparison covers the whole mask: X, Y and U must be marked unused, and no further bit
    // under it may be set.
    EXPECT_EQ(u32(b, 4) & 0xF0000u, ARM_FLAG_X_UNUSED | ARM_FLAG_Y_UNUSED | ARM_FLAG_U_UNUSED);
    // 5 mm at 100 pulses per mm. Z fills the first distance field and leaves the second at 0.
    EXPECT_EQ(u32(b, 8), 500u);
    EXPECT_EQ(u32(b, 12), 0u);
    const uint32_t vs = runner.toSpeedValue(10.0 * 100.0);
    uint32_t peak = runner.toSpeedValue(std::sqrt(100.0 + 5000.0) * 100.0);
    const uint32_t acc = runner.toAccelValue(1000.0 * 100.0);
    // down is the length of the deceleration in pulses, so the field at 36 must hold 500 - down.
    const uint32_t down = limitPeakSpeed(peak, vs, 0, 500, acc);
    EXPECT_EQ(u32(b, 16), vs);
    EXPECT_EQ(u32(b, 20), peak);
    EXPECT_GT(u32(b, 20), vs);
    EXPECT_EQ(u32(b, 28), acc);
    EXPECT_EQ(u32(b, 32), acc);
    EXPECT_EQ(u32(b, 36), 500u - down);
    EXPECT_EQ(b[40] | (b[41] << 8), CKCalibrationRunner::TEST_POWER_LEVEL);

    // A long move keeps the run speed; a start speed above the run speed
    // gives one constant move; 0 pulses write nothing.
    sink->bytes.clear();
    // Both the bytes and the position are reset, so that the next command is again found at offset
    // 0.
    sink->at = 0;
    // Speeding up from 10 to 100 mm/s and slowing down again takes 9.9 mm in all, far less than
    // 100 mm, so the peak is not cut.
    runner.writeZMove(100.0, 100.0, 100.0, 10.0, 1000.0);
    EXPECT_EQ(u32(sink->bytes, 20), runner.toSpeedValue(100.0 * 100.0));
    sink->bytes.clear();
    sink->at = 0;
    // The run speed of 5 lies below the start speed of 10, which leaves nothing to ramp. The move
    // runs at the start speed, and -2 mm becomes -200 in a signed field.
    runner.writeZMove(-2.0, 100.0, 5.0, 10.0, 1000.0);
    ASSERT_EQ(sink->bytes.size(), 23u);
    EXPECT_EQ(sink->bytes[0], KMCMD_CONSTANT);
    EXPECT_EQ(static_cast<int32_t>(u32(sink->bytes, 8)), -200);
    EXPECT_EQ(u32(sink->bytes, 16), runner.toSpeedValue(10.0 * 100.0));
    // The constant move carries power 0, unlike the ramped one with its TEST_POWER_LEVEL.
    EXPECT_EQ(sink->bytes[20] | (sink->bytes[21] << 8), 0);
    sink->bytes.clear();
    sink->at = 0;
    // 0.004 mm is 0.4 pulses, which rounds to 0.
    runner.writeZMove(0.004, 100.0, 100.0, 10.0, 1000.0);
    EXPECT_TRUE(sink->bytes.empty());
}

TEST(CalibrationRunner, OfflineJobHoldsOneZMove)
{
    // ORVEX_HOME must be set for this test: getenv gives null for an unset variable, and no path
    // can be built from null.
    const std::filesystem::path dir = std::filesystem::path(std::getenv("ORVEX_HOME")) / "calibration";
    std::filesystem::create_directories(dir);
    // 0.001 mm is 0.1 pulse and gives no Z move, yet the job must still be written and read back
    // as sound.
    struct Case {
        double length;
        bool lightOut;
        size_t moves;
    } cases[] = {{12.345, false, 1}, {-3.0, true, 1}, {0.001, false, 0}};
    int i = 0;
    for (const Case& k : cases) {
        Calibration c;
        const std::wstring file = (dir / ("job" + std::to_string(i++) + ".dat")).wstring();
        CKCalibrationRunner runner(&c.doc, L"MovePlat", nullptr, &c.settings, nullptr);
        runner.useDevice(c.device.get());
        runner.setTestLength(k.length);
        runner.setLightOut(k.lightOut);
        runner.run(0, 100, file.c_str());
        ASSERT_TRUE(runner.isJobDone()) << k.length;
        std::ifstream in(std::filesystem::path(file), std::ios::binary);
        const Bytes job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The header block takes the first 512 bytes. The commands start behind it, which is why
        // both walks begin at 512.
        ASSERT_GT(job.size(), 512u);
        // Every sum right: the reader of the job files accepts it.
        CKArmDumpAxes axes;
        axes.zPpm = 100.0;
        const std::wstring dump = file + L".txt";
        CKArmJobFileReader reader(file.c_str(), dump.c_str(), axes, CKArmUnitFactors::standard());
        EXPECT_TRUE(reader.run()) << k.length;
        EXPECT_TRUE(reader.isSound()) << k.length;
        const std::vector<size_t> moves = zMoves(job, 512);
        ASSERT_EQ(moves.size(), k.moves) << k.length;
        // Nothing else moves with the laser on: the drawing's border is not
        // traced.
        EXPECT_EQ(countLaserMoves(job, 512), 0u) << k.length;
        if (k.moves == 1) {
            // Half pulses round away from zero: 12.345 mm is 1234.5 pulses and gives 1235. The
            // cast to signed keeps the -300 of the -3 mm case.
            EXPECT_EQ(static_cast<int32_t>(u32(job, moves[0] + 8)),
                      static_cast<int32_t>(roundHalfAwayFromZero(k.length * 100.0)));
        }
    }
}

TEST(CalibrationRunner, FastPreviewSendsNothing)
{
    Calibration c;
    CKCalibrationRunner runner(&c.doc, L"MovePlat", nullptr, &c.settings, nullptr);
    runner.useDevice(c.device.get());
    runner.setTestLength(10.0);
    runner.setPreview(nullptr, nullptr, true, 0);
    // A download to this target would fail and leave the job undone, so a finished job shows that
    // none was tried.
    runner.setDownloadTarget(L"127.0.0.1", 1, 100);
    runner.run(0, 100, nullptr);
    EXPECT_TRUE(runner.isJobDone());
}

TEST(CalibrationRunner, PreviewDrawsTheTravelAcrossTheWorkArea)
{
    // Head at (30, 50); the settings have no current device, so the work
    // area is the default one, 1200 mm wide.
    struct Case {
        const char* name;
        int downY;
        double length;
        bool line;
    } cases[] = {
        {"down in Y", 1, 5.0, true},
        {"backwards", 1, -2.5, true},
        {"no DownY", 0, 5.0, false},
        {"no pulses", 1, 0.004, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Calibration c;
        // The expected right end of the line, 30 + 1200 = 1230, depends on this width.
        ASSERT_DOUBLE_EQ(c.settings.getWorkArea().width(), 1200.0);
        CKCalibrationRunner runner(&c.doc, L"MovePlat", new MemorySink, &c.settings, nullptr);
        runner.useDevice(c.device.get());
        ASSERT_NE(runner.getAdvancedSetting(), nullptr);
        runner.getAdvancedSetting()->m_iDownY = k.downY;
        auto* dc = new CDC;
        runner.setPreview(dc, nullptr, true, 0);
        // Must come before writeZMove, because the preview line starts from the head's position at
        // that moment.
        runner.setCurrentPosition(CKPoint(30, 50));
        runner.writeZMove(k.length, 100.0, 100.0, 10.0, 1000.0);
        std::vector<CPoint> moves, lines;
        for (const auto& call : dc->getCalls()) {
            if (call.kind == CDC::CALL_MOVETO)
                moves.insert(moves.end(), call.points.begin(), call.points.end());
            if (call.kind == CDC::CALL_LINETO)
                lines.insert(lines.end(), call.points.begin(), call.points.end());
        }
        // Without a line only the LineTo calls are checked; a lone MoveTo would be accepted.
        if (!k.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // The travel is drawn against the sign of the length: 5 mm gives 45, and -2.5 mm gives
        // 52.5, which lround takes to 53.
        const int y = static_cast<int>(std::lround(50.0 - k.length));
        ASSERT_EQ(moves.size(), 1u);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(moves[0].x, 30);
        EXPECT_EQ(moves[0].y, y);
        EXPECT_EQ(lines[0].x, 1230);
        EXPECT_EQ(lines[0].y, y);
        // The head itself has not moved in X or Y.
        EXPECT_EQ(runner.getCurrentPosition().x, 30.0);
        EXPECT_EQ(runner.getCurrentPosition().y, 50.0);
    }
}

TEST(CalibrationRunner, DebugModeWritesTheDumpFolderJobFile)
{
    const std::string dumpFile = platform::programFolder() + "dump/job.tmp";
    EXPECT_EQ(platform::toUtf8(CKCalibrationRunner::debugJobPath()), dumpFile);
    // The runner and CKArmCmdIO each name this path, and the two must stay the same.
    EXPECT_EQ(CKCalibrationRunner::debugJobPath(), platform::fromUtf8(CKArmCmdIO::debugCommandFilePath()));
    // Clears a file left by an earlier run, so that finding one later proves this run wrote it. A
    // missing file is no error for remove.
    std::filesystem::remove(dumpFile);

    Calibration c;
    c.settings.m_bDebug = true;
    ASSERT_TRUE(c.settings.isDebugMode());
    CKCalibrationRunner runner(&c.doc, L"MovePlat", nullptr, &c.settings, nullptr);
    runner.useDevice(c.device.get());
    runner.setTestLength(7.5);
    // Nothing listens there: a download would fail.
    runner.setDownloadTarget(L"127.0.0.1", 1, 100);
    runner.runFromDialog();
    ASSERT_TRUE(runner.isJobDone());
    ASSERT_TRUE(std::filesystem::exists(dumpFile));
    // Nothing is written beside the program folder under a drive name.
    EXPECT_FALSE(std::filesystem::exists("C:\\job.tmp"));
    EXPECT_FALSE(std::filesystem::exists(platform::programFolder() + "C:\\job.tmp"));

    std::ifstream in(dumpFile, std::ios::binary);
    const Bytes job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(job.size(), 512u);
    // The length the runner reports covers the whole file, header block included.
    EXPECT_EQ(job.size(), runner.getJobLength());
    CKArmDumpAxes axes;
    axes.zPpm = 100.0;
    const std::wstring text = platform::fromUtf8(platform::programFolder() + "dump/job.txt");
    const std::wstring file = platform::fromUtf8(dumpFile);
    CKArmJobFileReader reader(file.c_str(), text.c_str(), axes, CKArmUnitFactors::standard());
    EXPECT_TRUE(reader.run());
    EXPECT_TRUE(reader.isSound());
    const std::vector<size_t> moves = zMoves(job, 512);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(u32(job, moves[0] + 8)), 750);
}

TEST(CalibrationRunner, WithoutDebugModeTheDialogDownloads)
{
    const std::string dumpFile = platform::programFolder() + "dump/job.tmp";
    // The debug test writes this same file, and a leftover would make the last check fail.
    std::filesystem::remove(dumpFile);
    Calibration c;
    ASSERT_FALSE(c.settings.isDebugMode());
    CKCalibrationRunner runner(&c.doc, L"MovePlat", nullptr, &c.settings, nullptr);
    runner.useDevice(c.device.get());
    runner.setTestLength(7.5);
    // Nothing listens there: the download fails and no debug file is left.
    runner.setDownloadTarget(L"127.0.0.1", 1, 100);
    bool thrown = false;
    try {
        runner.runFromDialog();
    } catch (const CKException&) {
        thrown = true;
    }
    // Either way of failing is accepted, an exception or a run that returns with the job not done.
    EXPECT_TRUE(thrown || !runner.isJobDone());
    EXPECT_FALSE(std::filesystem::exists(dumpFile));
}
