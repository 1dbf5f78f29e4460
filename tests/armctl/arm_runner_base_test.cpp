// The ARM job writers: hand-worked bytes of every fixed command, the row and
// line forms, the flag word, and jobs written through the writers read back
// by the job-file reader with every sum right.
#include <gtest/gtest.h>

#include "armctl/memory_sink.h"
#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "orvex/armctl/arm_runner_base.h"
#include "orvex/jobs/file_job_exporter.h"
#include "orvex/jobs/job_exporter.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

using armtest::MemorySink;

// Gives the base class's pure virtual methods empty bodies, so that its writers can be called
// directly, one command at a time.
class TestArmRunner : public CKArmRunnerBase {
public:
    explicit TestArmRunner(CKJobExporter* sink) : CKArmRunnerBase(L"job", sink, nullptr, nullptr)
    {
        // 6400 pulses for 72 mm, about 88.9 pulses per mm on both axes. The device parameter bytes
        // and the row lengths of the random jobs are worked out from these figures.
        setPulsesPerMm(6400.0 / 72.0, 6400.0 / 72.0);
    }
    void run(double, double, const wchar_t*) override {}
    void compileElements(CKObList*, void*) override {}
    void beginLayer(CKEngraveSetting*, CKDevice*) override {}
};

struct Fixture {
    // Declared ahead of the runner because members are initialised in order and the runner is
    // handed this pointer.
    MemorySink* sink = new MemorySink;
    TestArmRunner runner{sink};
    // The bytes written since the last call.
    Bytes take()
    {
        // Empties the sink and sets its position back to 0, so the next command is compared from
        // its first byte. The runner's own counters run on across calls.
        Bytes b = sink->bytes;
        sink->bytes.clear();
        sink->at = 0;
        return b;
    }
};

using armtest::cat;
using armtest::hex;

} // namespace

TEST(ArmWriters, FixedCommands)
{
    Fixture f;
    CKArmDeviceValues d;
    d.laserFrequency = 20000.0;  // PWM period 100
    d.preEnergy = 1.0;
    for (int i = 0; i < 21; ++i)
        d.energyTable[i] = i * 10;
    // The first twenty entries travel as single bytes, the last as four: 45 23 01 00. A value
    // above one byte shows the difference.
    d.energyTable[20] = 0x12345;
    f.runner.setDeviceValues(d);
    // Each command closes with the low byte of the sum of all its bytes before: A8 + 00 + 02 + 01
    // = AB. The commands run in this order on one runner, so its counters add up over the whole
    // table.
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* bytes;
    } cases[] = {
        {"laser para", [&] { f.runner.writeLaserPara(false); }, "A0 00 6400 0300 0000 CDCCCC3E AA"},
        // 50 %: trunc(127.5 + 0.5) = 128; 0xA1 + 0x80 = 0x121.
        {"laser energy", [&] { f.runner.writeLaserEnergy(50.0); }, "A1 80 21"},
        {"energy table", [&] { f.runner.writeEnergyTable(); },
         "B4 00 0000 00 0A 14 1E 28 32 3C 46 50 5A 64 6E 78 82 8C 96 A0 AA B4 BE 45230100 89"},
        {"time base", [&] { f.runner.writeTimeBase(); }, "B0 00 1000 0100 C1"},
        // trunc(72 / 6400 * 60 * 5^9 / 6400) = 205 for X and Y; no Z or U motor.
        {"device para", [&] { f.runner.writeDeviceParams(); }, "B5 00 0000 CD00 0000 CD00 0000 4F"},
        {"file end", [&] { f.runner.writeFileEnd(); }, "A3 00 0000 05000C00 B4"},
        {"start cut", [&] { f.runner.writeStartCut(); }, "80 00 0000 05000F00 94"},
        {"start engrave", [&] { f.runner.writeStartEngrave(); }, "90 00 0000 05000F00 A4"},
        {"close curve", [&] { f.runner.writeCloseCurveNo(258); }, "B3 00 0000 02010000 B6"},
        {"preview start", [&] { f.runner.writePreviewStart(); }, "A7 00 A7"},
        {"preview end", [&] { f.runner.writePreviewEnd(0x0102); }, "A8 00 0201 AB"},
        {"centre", [&] { f.runner.writeCenterPoint(); }, "B6 00 B6"},
        {"graph character", [&] { f.runner.writeGraphCharacter(); }, "A9 78 3C 5D"},
        // 50 % * 2.5 = 125.0f; 6000 mm/min; 100 and 1 mm/s as mm/min.
        {"block para", [&] { f.runner.writeBlockPara(true, 50.0f, 6000, 100.0, 1.0 / 60.0); },
         "A6 01 0100 0000FA42 70170000 70170000 01000000 F3"},
        // 10 ms at 1000 mm/s: V = 0x01234568 speed units, 291 pulses a step,
        // a pulse every 3276800 / 291 = 11260 ns: 888 pulses.
        {"dwell", [&] { EXPECT_TRUE(f.runner.writeDwell(10.0, 0, 1000.0)); },
         "87 00 E803 05000F00 78030000 00000000 68452301 0000 D2"},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(f.take(), hex(c.bytes)) << c.name;
    }
    // The block count takes in the block para of 21 bytes, the dwell of 23 and a single command of
    // 9; the remaining commands leave it alone. The dwell is also the one motion counted.
    EXPECT_EQ(f.runner.getBlockByteCount(), 9 + 21 + 23);
    EXPECT_EQ(f.runner.getMotionCount(), 1);
    // Too short to count a pulse: nothing.
    EXPECT_FALSE(f.runner.writeDwell(0.001, 0, 1000.0));
    // Below one pulse a step there is no pulse time.
    EXPECT_FALSE(f.runner.writeDwell(10.0, 0, 3.0));
    EXPECT_TRUE(f.take().empty());
}

TEST(ArmWriters, LaserModesAndPowerRules)
{
    // The laser type outranks the control setting: type 1 gives mode 2 with either control. In
    // mode 0, 50 % scales to 255; in the others it is 2.5 per percent, at most 250.
    const struct {
        int type, control;
        BYTE mode, energy50;
    } cases[] = {
        {0, 0, 0, 0x80},  // trunc(50 * 255 / 100 + 0.5)
        {0, 1, 1, 125},   // min(2.5 * 50, 250)
        {1, 0, 2, 125},
        {1, 1, 2, 125},
    };
    for (const auto& c : cases) {
        Fixture f;
        CKArmDeviceValues d;
        d.laserType = c.type;
        d.laserControl = c.control;
        f.runner.setDeviceValues(d);
        f.runner.writeLaserPara(c.type == 1);
        f.runner.writeLaserEnergy(50.0);
        // Both commands land in one buffer: the laser para fills bytes 0 to 12, so A1 stands at 13
        // and the energy byte at 14.
        const Bytes b = f.take();
        EXPECT_EQ(f.runner.getLaserMode(), c.mode);
        EXPECT_EQ(b[1], c.control != 0 ? 1 : 0);
        EXPECT_EQ(b[6], c.type == 1 ? 1 : 0);
        EXPECT_EQ(b[14], c.energy50) << c.type << c.control;
    }
}

TEST(ArmWriters, EngraveRunsToLineCommands)
{
    // A run is a number of pulses with the laser on or off; e is the energy level in grey mode and
    // -1 without it.
    struct Run {
        int p;
        bool on;
        int e;
    };
    // The top bit of a run marks the laser on: 5 on is 85, 200 on is 80C8, stored C8 80. The
    // second byte of the 96 and 98 forms is the number of runs less one. A run above 32767 goes
    // into the 4-byte word form, with its top three bits in the command byte: 2^27 - 1 on gives 2F
    // FF FF FF.
    struct Case {
        const char* name;
        std::vector<Run> runs;
        bool grey;
        const char* bytes;  // the line commands, the row end not included
    } cases[] = {
        {"127 byte", {{127, false, -1}}, false, "96 00 7F"},
        {"128 halfword", {{128, true, -1}}, false, "97 00 8080"},
        {"200 on", {{200, true, -1}}, false, "97 00 C880"},
        {"32767", {{32767, false, -1}}, false, "97 00 FF7F"},
        {"32768 word", {{32768, true, -1}}, false, "28 008000"},
        {"2^27 - 1", {{(1 << 27) - 1, true, -1}}, false, "2F FFFFFF"},
        {"bytes", {{5, true, -1}, {6, false, -1}, {127, true, -1}}, false, "96 02 85 06 FF"},
        // 63 either way stays in one delta command; S marks a shrinking run.
        {"deltas of 63", {{200, true, -1}, {263, false, -1}, {200, true, -1}}, false, "98 02 C880 3F FF"},
        {"delta of 64", {{200, true, -1}, {264, true, -1}}, false, "97 00 C880 97 00 0881"},
        {"delta of -64", {{264, true, -1}, {200, true, -1}}, false, "97 00 0881 97 00 C880"},
        {"small after halfword", {{128, true, -1}, {100, false, -1}}, false, "98 01 8080 5C"},
        {"word then bytes", {{40000, false, -1}, {3, true, -1}}, false, "20 409C00 96 00 83"},
        {"energy byte", {{100, true, 7}, {5, false, 9}}, true, "93 01 07 E4 09 05"},
        {"energy halfword", {{300, true, 9}}, true, "94 09 2C81"},
        {"energy delta", {{300, true, 1}, {310, false, 2}}, true, "95 01 01 00 2C81 02 0A"},
        {"energy word", {{40000, false, 3}}, true, "10 409C00 03"},
    };
    // In a delta command the first run is a full halfword and each later one a byte: 80 for on, 40
    // for a shrinking run, six bits for the difference. 100 off after 128 is a difference of -28:
    // 40 + 1C = 5C. Six bits reach 63, so a difference of 64 starts a new command.
    for (const Case& c : cases) {
        Fixture f;
        f.runner.setGreyLevel(c.grey);
        for (const Run& r : c.runs)
            f.runner.queueEngraveRun(r.p, r.on, r.e);
        f.runner.flushEngraveLines();
        Bytes expected = hex(c.bytes);
        // The row end carries a 16-bit sum, low byte first, over all line commands of the row and
        // its own 9A; its second byte is zero and adds nothing.
        uint32_t sum = 0;
        for (BYTE b : expected)
            sum += b;
        sum += 0x9A;
        expected.push_back(0x9A);
        expected.push_back(0x00);
        expected.push_back(static_cast<BYTE>(sum & 0xFF));
        expected.push_back(static_cast<BYTE>((sum >> 8) & 0xFF));
        EXPECT_EQ(f.take(), expected) << c.name;
        // A flush must leave the queue empty, or the next row would repeat these runs.
        EXPECT_TRUE(f.runner.getEngraveLines().IsEmpty());
    }
    // The row end of one 200-pulse run: 0x97 + 0xC8 + 0x80 + 0x9A = 0x279.
    Fixture one;
    one.runner.queueEngraveRun(200, true, -1);
    one.runner.flushEngraveLines();
    EXPECT_EQ(one.take(), hex("97 00 C880 9A 00 7902"));
}

TEST(ArmWriters, GroupsOfAtMost256Runs)
{
    // The count byte holds the number of runs less one, so 256 runs fill a command and the 257th
    // needs another. 5 pulses test the byte form; 1000 pulses test a halfword followed by
    // differences of 0.
    const struct {
        int count;
        int pulses;
        std::vector<int> groupSizes;  // runs per line command
    } cases[] = {
        {256, 5, {256}},
        {257, 5, {256, 1}},
        {256, 1000, {256}},
        {257, 1000, {256, 1}},
    };
    for (const auto& c : cases) {
        Fixture f;
        for (int i = 0; i < c.count; ++i)
            f.runner.queueEngraveRun(c.pulses, true, -1);
        f.runner.flushEngraveLines();
        const Bytes b = f.take();
        // Walks from command to command by computing each length: a byte command takes 2 + n, a
        // lone halfword 4, a delta command 4 plus one byte for each further run. 256 runs of 1000
        // pulses thus take 4 + 255 = 259 bytes.
        size_t at = 0;
        std::vector<int> sizes;
        while (b[at] != 0x9A) {
            const int n = b[at + 1] + 1;
            sizes.push_back(n);
            at += b[at] == 0x96 ? 2 + n : (n == 1 ? 4 : 4 + (n - 1));
        }
        EXPECT_EQ(sizes, c.groupSizes) << c.count << " of " << c.pulses;
        // Only the 4 bytes of the row end may follow the last command.
        EXPECT_EQ(at + 4, b.size());
    }
}

TEST(ArmWriters, TooLongARun)
{
    Fixture f;
    f.runner.queueEngraveRun(100, true, -1);
    // 2^27 is one more than the word form can hold. Queueing accepts it; the exception comes from
    // the flush.
    f.runner.queueEngraveRun(1 << 27, true, -1);
    try {
        f.runner.flushEngraveLines();
        FAIL() << "no exception";
    } catch (const CKException& e) {
        EXPECT_EQ(e.getMessage().ToUtf8(), "Engrave line too long.");
    }
}

TEST(ArmWriters, RowStartsAndSpans)
{
    Fixture f;
    // Different scales for the two axes, so that using the wrong one shows in the pulse counts.
    f.runner.setPulsesPerMm(10.0, 20.0);
    // 10 mm at 10 pulses per mm; start and peak speed equal: no ramp.
    ASSERT_TRUE(f.runner.startEngraveRowX(100.0, 100.0, CKPoint(10.0, 3.0), 1000.0));
    Bytes b = f.take();
    ASSERT_EQ(b.size(), 39u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), hex("91 00 0000 05008C00 64000000 00000000"));
    // Without a ramp the three speed words of the row start hold the same value.
    const uint32_t v = f.runner.toSpeedValue(1000.0);
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 28),
              Bytes({BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24), BYTE(v), BYTE(v >> 8), BYTE(v >> 16),
                     BYTE(v >> 24), BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}));
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 32), hex("64000000"));  // Rdp = 100
    // The target's y of 3 is ignored: a row along X moves the head in x alone.
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(10.0, 0.0));
    // Back along Y: -5 mm at 20 pulses per mm.
    ASSERT_TRUE(f.runner.startEngraveRowY(100.0, 100.0, CKPoint(0.0, -5.0), 1000.0));
    b = f.take();
    // -5 mm times 20 is -100 pulses, FFFFFF9C in two's complement, low byte first.
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 16), hex("00000000 9CFFFFFF"));
    EXPECT_EQ(f.runner.getCurrentPosition(), CKPoint(10.0, -5.0));
    // Nothing to travel.
    EXPECT_FALSE(f.runner.startEngraveRowY(100.0, 100.0, CKPoint(0.0, -5.0), 1000.0));
    // The refused row is not counted.
    EXPECT_EQ(f.runner.getRowCount(), 2);

    // Spans: 2.55 mm is 25.5 pulses: 25 queued, the head moves 2.5 mm;
    // shortened by 0.5 mm: 20; too short to move: nothing.
    f.runner.setCurrentPosition(CKPoint(0, 0));
    f.runner.addEngraveSpan(CKPoint(2.55, 0), true, 100.0, 3, 0.0);
    // From 2.5 to 5.05 is 2.55 mm; less 0.5 leaves 20.5 pulses, of which 20 are queued. The head
    // still travels the unshortened way to 5.0, which is why the next span, 0.05 mm or half a
    // pulse, comes to nothing.
    f.runner.addEngraveSpan(CKPoint(5.05, 0), false, 100.0, 3, 0.5);
    f.runner.addEngraveSpan(CKPoint(5.05, 0), true, 100.0, 3, 0.0);
    f.runner.addEngraveSpan(CKPoint(1.0, 0), true, 100.0, 3, 10.0);  // shortened below 0: moves only
    EXPECT_NEAR(f.runner.getCurrentPosition().x, 1.0, 1e-12);
    f.runner.flushEngraveLines();
    // 25 on is 99 and 20 off is 14; the sum is 96 + 01 + 99 + 14 + 9A = 1DE. The last span moved
    // the head back without leaving a run.
    EXPECT_EQ(f.take(), hex("96 01 99 14 9A 00 DE 01"));
}

TEST(ArmWriters, FlagWord)
{
    Fixture f;
    EXPECT_EQ(f.runner.getFlagWord(), 0x000C0005u);  // outputs 0 and 2, Z and U unused
    CKArmDeviceValues rotary;
    rotary.machineMode = 1;
    f.runner.setDeviceValues(rotary);
    EXPECT_EQ(f.runner.getFlagWord(), 0x00060005u);  // Y and Z unused

    // In mode 4 the sub-mode picks the laser: 1 left, 2 right, 4 both. Modes 1, 2 and 9 have one
    // fixed laser each.
    const struct {
        int mode, sub;
        uint32_t lasers;  // bits 22 (right) and 23 (left)
    } heads[] = {{1, 4, 1u << 23}, {2, 4, 1u << 22}, {4, 1, 1u << 23}, {4, 2, 1u << 22}, {4, 4, 3u << 22}, {9, 0, 1u << 23}};
    for (const auto& h : heads) {
        // The word is cleared before each case, so that laser bits of the case before cannot pass
        // for this one's.
        f.runner.setFlagWord(0);
        f.runner.setHeadMode(h.mode, h.sub);
        EXPECT_EQ(f.runner.flagWordFor(true), h.lasers) << h.mode << "/" << h.sub;
        EXPECT_EQ(f.runner.flagWordFor(false), 0u);
    }
    // An unknown sub-mode of mode 4 keeps the laser bits.
    f.runner.setFlagWord(1u << 22);
    f.runner.setHeadMode(4, 3);
    EXPECT_EQ(f.runner.flagWordFor(true), 1u << 22);

    // A set bit means the axis is not used: bits 16 to 19 stand for X, Y, Z and U. With X and Y in
    // use, Z and U give C0000.
    const struct {
        bool x, y, z, u;
        uint32_t word;
    } axes[] = {{false, false, false, false, 0xF0000}, {true, true, false, false, 0xC0000}, {true, true, true, true, 0}};
    for (const auto& a : axes) {
        uint32_t word = 0xFFFFFFFFu & ~0xF0000u;
        CKArmRunnerBase::setAxisFlags(a.x, a.y, a.z, a.u, word);
        EXPECT_EQ(word & 0xF0000u, a.word);
    }
    uint32_t word = 0;
    // The return value tells whether the word changed: switching on a blower that is already on
    // answers false. The blower is bit 2, hence the 4.
    EXPECT_TRUE(CKArmRunnerBase::switchBlower(true, word));
    EXPECT_FALSE(CKArmRunnerBase::switchBlower(true, word));
    EXPECT_EQ(word, 4u);
    bool left = false, right = false;
    CKArmRunnerBase::setLaserFlags(true, false, word);
    CKArmRunnerBase::getLaserFlags(left, right, word);
    EXPECT_TRUE(left);
    EXPECT_FALSE(right);
    int bit = -1;
    CKArmRunnerBase::getBit(word, 23, bit);
    EXPECT_EQ(bit, 1);
}

TEST(ArmWriters, ConversionsAndAxisLimits)
{
    Fixture f;
    // An acceleration of 0 is written as 1, so the value never becomes zero.
    EXPECT_EQ(f.runner.toAccelValue(0), 1u);
    EXPECT_EQ(f.runner.toSpeedValue(-10), f.runner.toSpeedValue(10));
    EXPECT_EQ(f.runner.toSpeedValue(1), 215u);  // 214.748 + 0.5
    EXPECT_NEAR(f.runner.speedFromValue(f.runner.toSpeedValue(10000)), 10000, 0.01);
    // The limit applies to the size of the value and the sign is kept.
    EXPECT_EQ(CKArmRunnerBase::clampMagnitude(-5, 3), -3);
    EXPECT_EQ(CKArmRunnerBase::clampMagnitude(2, 3), 2);
    // The peak speed when starting at 3, ending at 4 and changing speed by 1 over a way of 36.5:
    // (v² - 9) / 2 + (v² - 16) / 2 = 36.5 gives v² = 49, so 7. A lower maximum, 6 in the next
    // line, wins.
    EXPECT_DOUBLE_EQ(CKArmRunnerBase::reachableSpeed(3, 4, 1, 36.5, 100), 7.0);
    EXPECT_DOUBLE_EQ(CKArmRunnerBase::reachableSpeed(3, 4, 1, 36.5, 6), 6.0);
    // 254 lines per inch lie 0.1 mm apart, so an area of 2 by 5 mm takes 10 / 0.1 = 100 mm of
    // path.
    EXPECT_DOUBLE_EQ(CKArmRunnerBase::rasterPathLength(CKRect(0, 0, 2, 5), 254), 100.0);
    CKArmDeviceValues jumps;
    jumps.jumpIdleSpeedX = 6000.0;
    jumps.jumpIdleSpeedY = 3000.0;
    f.runner.setDeviceValues(jumps);
    // The settings are in mm per minute and the result in mm per second: 6000 / 60 = 100.
    EXPECT_DOUBLE_EQ(f.runner.jumpSpeed(true), 100.0);
    EXPECT_DOUBLE_EQ(f.runner.jumpSpeed(false), 50.0);
    // Limits 3000 / 1000 (X / Y).
    const struct {
        // The major axis may accelerate only so far that the other one, moving in proportion,
        // stays within its own limit. For 10 by 5 with X major, Y runs at half of X's rate, so its
        // limit of 1000 allows X 2000. The result never exceeds the major axis's own limit.
        double dx, dy;
        bool xMajor;
        double limit;
    } cases[] = {
        {10, 5, true, 2000},       // |10 * 1000 / 5|
        {10, 1, true, 3000},       // capped at X's own
        {10, 0, true, 3000},
        {1e-6, 0.001, true, 3000},            // the 0.001 band: the axis's own limit
        {1e-6, 0.00101, true, 1e-6 * 1000 / 0.00101},
        {10, 1, false, 300},                  // Y major: |1 * 3000 / 10|
        {1, 10, false, 1000},
        {0, 0, false, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(f.runner.axisAcceleration(c.dx, c.dy, c.xMajor), c.limit) << c.dx << " " << c.dy;
        EXPECT_DOUBLE_EQ(f.runner.axisDeceleration(c.dx, c.dy, c.xMajor), c.limit) << c.dx << " " << c.dy;
    }
}

TEST(ArmWriters, FileStartAndHeader)
{
    CKArmDeviceValues d;
    // The file start stores this number as four bytes of two decimal digits each: 59, 14, 02, 03
    // become 3B 0E 02 03.
    d.typeCode = 59140203;
    d.startup = 0;
    d.machineMode = 2;
    d.repeatTime = 3;
    d.laserType = 1;
    d.laserControl = 1;
    d.laserFrequency = 20000.0;  // P = 100
    MemorySink* sink = new MemorySink;
    class NamedRunner : public CKArmRunnerBase {
    public:
        NamedRunner(CKJobExporter* s) : CKArmRunnerBase(L"ABCDEFGHIJKLMNOPQRSTUVWXY", s, nullptr, nullptr) {}
        void run(double, double, const wchar_t*) override {}
        void compileElements(CKObList*, void*) override {}
        void beginLayer(CKEngraveSetting*, CKDevice*) override {}
    } named(sink);
    CKArmRunnerBase* runner = &named;
    runner->setDeviceValues(d);
    CKArmFileStartValues v;
    v.fileSize = 1000;
    v.lineCount = 7;
    v.elementCount = 2;
    v.cutPower = 40.0f;
    v.engravePower = 20.0f;
    v.cutSpeed = 100.0;
    // Speeds come in as mm per second and are stored as whole mm per minute: this one is 200.294
    // and must come out as 200.
    v.engraveSpeed = 200.0 / 60.0 + 0.0049;
    BYTE fs[73];
    runner->buildFileStart(v, fs);
    EXPECT_EQ(Bytes(fs, fs + 16), hex("A2 00 0000 E8030000 07000000 02000000"));
    // The 25 letters of the name are cut to 19, and a zero fills the twentieth byte.
    EXPECT_EQ(Bytes(fs + 16, fs + 36), hex("4142434445464748494A4B4C4D4E4F50515253 00"));
    EXPECT_EQ(Bytes(fs + 36, fs + 52), hex("0000C842 00004842 70170000 C8000000"));  // 100.0f, 50.0f, 6000, 200
    EXPECT_EQ(Bytes(fs + 52, fs + 73), cat(hex("3B 0E 02 03 09000000 0300 0000 FFFF FFFFFFFFFF 01"), Bytes{fs[72]}));
    BYTE header[512];
    // Building the header also adds its 512 bytes to the running file sum, so the test looks at
    // the growth, not at the total.
    const uint32_t before = runner->getChecksum();
    runner->buildHeaderBlock(fs, header);
    uint32_t sum = 0;
    for (BYTE b : header)
        sum += b;
    EXPECT_EQ(runner->getChecksum() - before, sum);
    // The header opens with the name field and then repeats the three counts, which stand in the
    // opposite order in the file start.
    EXPECT_EQ(Bytes(header, header + 32), cat(Bytes(fs + 16, fs + 36), hex("E8030000 07000000 02000000")));
    // PWM control: levels trunc(100 * 100 / 250) = 40 and 20; percent 40 and 20.
    EXPECT_EQ(Bytes(header + 44, header + 60), hex("28000000 14000000 00002042 0000A041"));
    EXPECT_EQ(Bytes(header + 64, header + 78), hex("70170000 C8000000 09000000 0300"));
    EXPECT_EQ(Bytes(header + 84, header + 91), hex("FFFF FFFFFFFFFF"));
    EXPECT_EQ(Bytes(header + 92, header + 99), hex("FFFF FFFFFFFFFF"));
    // The file sum 0x1A2B3 is stored as A2 B3.
    BYTE two[2];
    // The file sum goes high byte first, unlike the other fields, and only its low 16 bits are
    // kept.
    runner->putInt(two, 0x1A2B3, 2);
    EXPECT_EQ(Bytes(two, two + 2), hex("A2B3"));
}

namespace {

// Turns CR LF into LF so that lines can be split on LF alone; a CR standing by itself is kept.
std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    return lf;
}

// A job of random elements: dwell blocks with their parameters patched in
// place, rows along X and Y with random runs, preview sections.
struct WrittenJob {
    // One entry for each row that was really started, in file order; it must match the row ends of
    // the dump one to one.
    std::vector<uint32_t> rowPulses;  // the pulses of each row's runs
    CKPoint end;                      // the head after the last row
    int rows = 0;
};

// Writes a whole job in the order of the file format and notes what a reader must find in it. The
// grey flag has to be set before the runs are queued, because it decides whether they carry an
// energy level.
WrittenJob writeRandomJob(CKArmRunnerBase& runner, std::mt19937& rng, bool grey)
{
    WrittenJob job;
    std::uniform_int_distribution<int> byte(0, 255);
    // The header and the file start hold sizes and counts known only at the end. Their room is
    // kept here, and finishFile puts the values in.
    runner.writeHeaderPlaceholder();
    runner.writeFileStartPlaceholder();
    runner.writeGraphCharacter();
    std::vector<BYTE> thumbnail(16 * Y_GRAPH_POINT);
    for (BYTE& b : thumbnail)
        b = static_cast<BYTE>(byte(rng));
    runner.writeThumbnailBits(thumbnail.data(), 16);
    runner.writeLaserPara(false);
    runner.writeEnergyTable();
    runner.writeTimeBase();
    runner.writeDeviceParams();
    runner.setGreyLevel(grey);
    runner.setPowerLevel(static_cast<float>(byte(rng)));
    std::uniform_int_distribution<int> elements(1, 6), dwells(1, 3), runs(1, 300), kind(0, 5);
    std::uniform_real_distribution<double> mm(-40.0, 40.0), ms(1.0, 50.0);
    const int count = elements(rng);
    for (int e = 0; e < count; ++e) {
        runner.writeCloseCurveNo(e);
        if (e % 2 == 0) {
            // A block of dwells whose parameters are known only afterwards.
            runner.setBlockByteCount(0);
            runner.writeBlockParaPlaceholder();
            runner.writeStartCut();
            for (int i = dwells(rng); i > 0; --i)
                runner.writeDwell(ms(rng), i % 2, 1000.0);
            // Going back by exactly the bytes counted since the reset lands on the placeholder.
            // That works only because the count was set to 0 right before it and takes in
            // everything written since.
            runner.seek(-runner.getBlockByteCount(), 1);
            runner.rewriteBlockPara(false, 50.0f, 6000, 100.0, 10.0);
            // Without returning to the end, the next command would overwrite the dwells just
            // written.
            runner.seekToEnd();
        }
        if (e == 1) {
            runner.writePreviewStart();
            runner.writePreviewEnd(3);
            runner.writeCenterPoint();
        }
        // A row: its runs fill at most its length.
        const bool alongY = e % 3 == 2;
        // Only the coordinate along the row changes. A target too close to the head starts no row;
        // the element then ends there and is not counted.
        CKPoint target = runner.getCurrentPosition();
        (alongY ? target.y : target.x) += mm(rng);
        const CKPoint before = runner.getCurrentPosition();
        if (!(alongY ? runner.startEngraveRowY(200.0, 10.0, target, 3000.0)
                     : runner.startEngraveRowX(200.0, 10.0, target, 3000.0)))
            continue;
        // Measured from where the head really went, since it stops on whole pulses and may fall
        // short of the target.
        const double moved = alongY ? runner.getCurrentPosition().y - before.y : runner.getCurrentPosition().x - before.x;
        // Rounded rather than cut off: the product can lie a hair below the whole number of
        // pulses.
        const uint32_t length = static_cast<uint32_t>(std::llround(std::fabs(moved) * 6400.0 / 72.0));
        uint32_t used = 0;
        for (int i = runs(rng); i > 0 && used < length; --i) {
            uint32_t p = 0;
            // The ranges aim at the different line forms: up to 127 for bytes, 128 to 32767 for
            // halfwords, 32768 and more for words. The mixed range up to 600 covers kinds 4 and 5.
            switch (kind(rng)) {
            case 0: p = 1 + rng() % 127; break;
            case 1: p = 128 + rng() % 200; break;
            case 2: p = 20000 + rng() % 12768; break;
            case 3: p = 32768 + rng() % 10000; break;
            default: p = 1 + rng() % 600; break;
            }
            // Cut to what is left of the row, so the runs can fill it but never overrun it. At
            // least one pulse remains, as the loop ends once the row is full.
            p = std::min(p, length - used);
            runner.queueEngraveRun(static_cast<int>(p), i % 2 == 0, grey ? byte(rng) : -1);
            used += p;
        }
        runner.flushEngraveLines();
        job.rowPulses.push_back(used);
        ++job.rows;
    }
    runner.writeFileEnd();
    CKArmFileStartValues values;
    values.elementCount = static_cast<uint32_t>(count);
    values.cutSpeed = 100.0;
    values.year = 2026;
    values.month = 12;
    values.day = 14;
    // finishFile comes last, when the file end is written and the sizes and counts are final.
    runner.finishFile(values);
    job.end = runner.getCurrentPosition();
    return job;
}

} // namespace

TEST(ArmWriters, WrittenJobsReadBackSound)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(std::getenv("ORVEX_HOME")) / "roundtrip";
    fs::create_directories(dir);
    // A fixed seed makes the same jobs come up again on a repeated run. The generator lives across
    // the rounds, so each round gets a different job.
    std::mt19937 rng(33);
    for (int round = 0; round < 12; ++round) {
        const fs::path job = dir / "job.bin";
        const fs::path dump = dir / "job.txt";
        auto* sink = new CKFileJobExporter(CString(job.wstring().c_str()));
        ASSERT_TRUE(sink->open());
        TestArmRunner runner(sink);
        CKArmDeviceValues device;
        device.typeCode = 14140000;
        runner.setDeviceValues(device);
        const WrittenJob written = writeRandomJob(runner, rng, round % 3 == 1);
        sink->close();
        // The placeholders and the rewritten blocks must count once; a rewrite added to the byte
        // count would make it larger than the file.
        EXPECT_EQ(fs::file_size(job), static_cast<uintmax_t>(runner.getByteCount()));

        // Boxes from earlier tests or rounds are dropped, so that the check below sees this
        // reader's alone.
        platform::clearShownMessageBoxes();
        const std::wstring inPath = job.wstring(), outPath = dump.wstring();
        CKArmJobFileReader reader(inPath.c_str(), outPath.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
        EXPECT_TRUE(reader.run()) << "round " << round;
        EXPECT_TRUE(reader.isSound()) << "round " << round;
        // The file keeps only the low 16 bits of the sum, so the calculated one is cut to the same
        // width.
        EXPECT_EQ(static_cast<int>(reader.getCalculatedSum() & 0xFFFF), reader.getReadSum());
        // The first box is looked up only when the check fails, that is, when there is at least
        // one.
        EXPECT_TRUE(platform::shownMessageBoxes().empty()) << platform::shownMessageBoxes()[0].text.ToUtf8();

        // The rows' pulses and the head where the writers left it.
        const std::string text = readText(dump);
        EXPECT_EQ(text.find("ErrorRow"), std::string::npos);
        // Collects from the dump the pulse total of each row end and, from each row start, the
        // text after the last opening bracket; the last one found holds the final head position.
        std::vector<uint32_t> pulses;
        std::string lastRowStart;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("ENGRAVE_ROW_END: ") != std::string::npos)
                pulses.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.find("Pulse=") + 6))));
            if (line.find("ENGRAVE_ROW_START: ") != std::string::npos)
                lastRowStart = line.substr(line.rfind('(') + 1);
        }
        EXPECT_EQ(pulses, written.rowPulses) << "round " << round;
        if (written.rows > 0) {
            // Stops here if no row start was found, since stod throws on an empty text.
            ASSERT_FALSE(lastRowStart.empty());
            EXPECT_NEAR(std::stod(lastRowStart), written.end.x, 0.0006);  // the dump shows three decimals
            EXPECT_NEAR(std::stod(lastRowStart.substr(lastRowStart.find(',') + 1)), written.end.y, 0.0006);
        }
        // The file size and line count of the final file start.
        std::ifstream in(job, std::ios::binary);
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file start follows the 512 header bytes; its size field is at offset 4, low byte
        // first.
        const uint32_t fileSize = bytes[512 + 4] | (bytes[512 + 5] << 8) | (bytes[512 + 6] << 16) | (bytes[512 + 7] << 24);
        EXPECT_EQ(fileSize, bytes.size());
        // Only the low byte of the line count is compared. That is enough here: at most six
        // elements give no more than nine dwells and six rows.
        EXPECT_EQ(bytes[512 + 8], runner.getMotionCount() + runner.getRowCount());
        // In the header the counts begin at byte 20, after the name; in the file start at 512 + 4
        // = 516. The 12 bytes are file size, line count and element count.
        EXPECT_EQ(std::memcmp(bytes.data() + 20, bytes.data() + 516, 12), 0);  // header copies of the counts
    }
}
