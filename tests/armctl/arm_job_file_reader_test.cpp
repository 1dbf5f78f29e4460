// The ARM job-file command table and the readers that dump a job file:
// a job assembled byte by byte here is dumped line by line as worked out by
// hand, and damaged copies of it end with the reader's messages.
#include <gtest/gtest.h>

#include "orvex/armctl/arm_job_commands.h"
#include "orvex/armctl/arm_job_file_reader.h"
#include "platform/message_box.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Little-endian field writers over a command under construction.
struct Command {
    Bytes b;
    // Bytes that no setter touches stay zero, so a field left out of the chains below reads as 0
    // in the job.
    explicit Command(int length, BYTE opcode) : b(static_cast<size_t>(length), 0) { b[0] = opcode; }
    Command& u8(int at, unsigned v)
    {
        // at() throws on an offset outside the command, so a wrong field position stops the test
        // instead of writing past the buffer.
        b.at(at) = static_cast<BYTE>(v);
        return *this;
    }
    Command& u16(int at, unsigned v)
    {
        b.at(at) = static_cast<BYTE>(v);
        b.at(at + 1) = static_cast<BYTE>(v >> 8);
        return *this;
    }
    Command& u32(int at, uint32_t v)
    {
        // Low byte first: 0x000C0005 is stored as 05 00 0C 00.
        for (int i = 0; i < 4; ++i)
            b.at(at + i) = static_cast<BYTE>(v >> (8 * i));
        return *this;
    }
    Command& f32(int at, float f)
    {
        uint32_t v;
        // Copies the bit pattern rather than converting the value: 50.0f is 0x42480000 and goes
        // out as 00 00 48 42.
        std::memcpy(&v, &f, 4);
        return u32(at, v);
    }
    // The command sum: the last byte is the 8-bit sum of the others.
    Bytes summed() const
    {
        // Sums a copy, so the command itself keeps a zero last byte and can be changed and summed
        // again, as sampleJob does with the start command.
        Bytes out = b;
        unsigned s = 0;
        for (size_t i = 0; i + 1 < out.size(); ++i)
            s += out[i];
        out.back() = static_cast<BYTE>(s);
        return out;
    }
};

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

struct Job {
    Bytes bytes;
    // The tests find the row's 16-bit sum at rowEnd + 2 and rowEnd + 3, and the row's line bytes
    // directly before rowEnd.
    size_t rowEnd = 0; // offset of the row end command
};

// A small job: the fixed preamble, a move, a dwell, one engraving row in
// four line forms and the end, with its file sum.
Job sampleJob()
{
    Job job;
    Bytes& f = job.bytes;
    Bytes header(512, 0);
    std::memcpy(header.data(), "demo", 4);
    append(f, header);
    // The size field at offset 4 stays zero for now, because the length of the job is known only
    // after its last command is appended.
    Command start(73, KMCMD_FILE_START);
    start.u32(8, 3).u32(12, 1).f32(36, 50.0f).f32(40, 20.0f).u32(44, 600).u32(48, 1200).u8(71, 1);
    std::memcpy(start.b.data() + 16, "demo", 4);
    const size_t startAt = f.size();
    append(f, start.summed());
    // The step 0.16 is expected in the dump as 0.2, which shows the rounding to one decimal.
    append(f, Command(13, KMCMD_LASER_PARA).u16(2, 40).u16(4, 25).u16(6, 0).f32(8, 0.16f).summed());
    // Twenty one-byte entries at offsets 4 to 23 hold 1 to 20, and a 32-bit entry at 24 holds 21.
    // All differ, so an entry read from the wrong place shows in the dump.
    Command table(29, KMCMD_ENERGY_TABLE);
    for (int i = 0; i < 20; ++i)
        table.u8(4 + i, static_cast<unsigned>(i + 1));
    table.u32(24, 21);
    append(f, table.summed());
    append(f, Command(7, KMCMD_AD_TIME_BASE).u16(2, 16).u16(4, 1).summed());
    // The four values lie in the order x, z, y, u, while the dump prints x, y, z, u. Distinct
    // numbers make a mix-up visible.
    append(f, Command(13, KMCMD_DEVICE_PARA).u16(4, 2034).u16(6, 7).u16(8, 2035).u16(10, 9).summed());
    // 8889 pulses at 72 mm per 6400 pulses are 100.001 mm, and a light value of 128 out of 255 is
    // 50.2 percent. The dump must show both.
    append(f, Command(43, KMCMD_SHIFT_AD)
                  .u16(2, 4096)
                  .u32(4, 0x000C0005)
                  .u32(8, 8889)
                  .u32(16, 190887)
                  .u32(20, 1908874)
                  .u32(24, 190887)
                  .u32(28, 62548)
                  .u32(32, 125097)
                  .u32(36, 8000)
                  .u16(40, 128)
                  .summed());
    // A dwell has pulses but moves nothing: its dump line repeats the position 100.001 that the
    // move reached.
    append(f, Command(23, KMCMD_CONSTANT).u16(2, 1000).u32(4, 0x000F0005).u32(8, 1000).u32(16, 954437).summed());
    append(f, Command(9, KMCMD_START_ENGRAVE).summed());
    // The 889 pulses here add to the move's 8889, and 9778 pulses x 72 / 6400 give the position
    // 110.002 in the dump. The flag word differs from the move's in the two bits 0x00C00000, and
    // both L and R turn to On.
    append(f, Command(39, KMCMD_ENGRAVE_ROW_START)
                  .u32(4, 0x00CC0005)
                  .u32(8, 889)
                  .u32(16, 190887)
                  .u32(20, 1908874)
                  .u32(24, 190887)
                  .u32(28, 800)
                  .u32(32, 62548)
                  .u16(36, 255)
                  .summed());
    // In the first three forms bit 0x80 marks a run as on, and the 16-bit counts are high byte
    // first: 01 2C is 300. In the delta form 0x40 is the minus sign, so C5 means on with 300 - 5 =
    // 295. The last form is low byte first: 40 9C 00 is 40000. On and off runs together make 40813
    // pulses.
    const Bytes lines = {0x97, 0x00, 0xC8, 0x80,             // 200 pulses on
                         0x96, 0x02, 0x85, 0x0A, 0x83,       // 5 on, 10 off, 3 on
                         0x98, 0x01, 0x2C, 0x81, 0xC5,       // 300 on, then 295 on
                         0x28, 0x40, 0x9C, 0x00};            // 40000 on
    append(f, lines);
    // The row sum includes the row end opcode 0x9A itself. The 18 line bytes add up to 1688, and
    // with 154 that makes 1842, or 0x732.
    unsigned rowSum = 0x9A;
    for (BYTE b : lines)
        rowSum += b;
    job.rowEnd = f.size();
    // The row end stores the 16-bit row sum low byte first, here 32 07, and has no 8-bit command
    // sum of its own.
    append(f, Bytes{0x9A, 0x00, static_cast<BYTE>(rowSum), static_cast<BYTE>(rowSum >> 8)});
    // This command comes after the row end, so it counts in the file sum but not in the row sum.
    append(f, Command(9, KMCMD_FILE_END).u32(4, 0x000C0005).summed());
    // File size into the start command (its sum changes with it).
    const uint32_t size = static_cast<uint32_t>(f.size() + 2);
    // The 2 extra bytes are the file sum that is still to be appended; the finished job has 794
    // bytes.
    start.u32(4, size);
    const Bytes finalStart = start.summed();
    // The start command is replaced in place, which must happen before the file sum is taken
    // because both its size field and its own sum change.
    std::copy(finalStart.begin(), finalStart.end(), f.begin() + static_cast<long>(startAt));
    uint32_t sum = 0;
    for (BYTE b : f)
        sum += b;
    // The file sum covers everything from the header on, cut to 16 bits and stored high byte
    // first, the opposite of the row sum.
    f.push_back(static_cast<BYTE>(sum >> 8));
    f.push_back(static_cast<BYTE>(sum));
    return job;
}

class ArmJobReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ORVEX_HOME must be set in the environment before these tests run.
        m_dir = std::filesystem::path(std::getenv("ORVEX_HOME")) / "jobdump";
        std::filesystem::create_directories(m_dir);
        // The list of shown boxes is shared by the whole process, so boxes from an earlier test
        // would otherwise count as this test's messages.
        platform::clearShownMessageBoxes();
    }

    std::wstring write(const Bytes& bytes, const char* name)
    {
        const auto path = m_dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before a reader opens the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.wstring();
    }

    // Runs the reader; the dump with CR LF turned into LF, and the messages.
    std::string dump(const Bytes& bytes, bool& ok, std::vector<std::string>& messages, bool jov = false,
                     bool* sound = nullptr)
    {
        const std::wstring in = write(bytes, "job.bin");
        const std::wstring out = (m_dir / "job.txt").wstring();
        CKArmDumpAxes axes; // 6400 pulses per 72 mm, start (0, 0)
        // Each reader lives only inside its branch and is destroyed before the dump is read back
        // below.
        if (jov) {
            CKArmJOVJobFileReader reader(in.c_str(), out.c_str(), axes, CKArmUnitFactors::standard());
            ok = reader.run();
            if (sound != nullptr)
                *sound = reader.isSound();
        } else {
            CKArmJobFileReader reader(in.c_str(), out.c_str(), axes, CKArmUnitFactors::standard());
            ok = reader.run();
            if (sound != nullptr)
                *sound = reader.isSound();
        }
        // This collects the boxes shown since the last clear, and dump does not clear them itself.
        // A test that dumps several files has to clear between them to see each file's own
        // messages.
        messages.clear();
        for (const auto& box : platform::shownMessageBoxes())
            messages.push_back(box.text.ToUtf8());
        std::ifstream file(m_dir / "job.txt", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string lf;
        // A CR goes only when an LF follows it. A lone CR stays in the text and makes a comparison
        // fail.
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lf += text[i];
        return lf;
    }

    std::filesystem::path m_dir;
};

std::string sumLine(const Bytes& f)
{
    // Leaves out the two stored sum bytes. One number fills both the calculated and the read
    // fields, so this line fits only a job whose file sum is right.
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < f.size(); ++i)
        sum += f[i];
    const int low = static_cast<int>(sum & 0xFFFF);
    char line[128];
    std::snprintf(line, sizeof line, "***Calculated checksum is %d(%x), Read checksum=%d(%x)\n", low, low, low, low);
    return line;
}

TEST(ArmJobCommands, TableAndNames)
{
    int count = 0;
    const CKArmCommandInfo* table = armCommandTable(count);
    EXPECT_EQ(count, 43);
    int written = 0;
    // Of the 43 table entries 35 are marked as written, which leaves 8 that are not.
    for (int i = 0; i < count; ++i)
        written += table[i].written ? 1 : 0;
    EXPECT_EQ(written, 35);
    struct {
        BYTE first;
        int length;
    } lengths[] = {{0x1B, 5}, {0x2B, 4}, {0x30, 0}, {0x7F, 0}, {0x81, 43}, {0x88, 0}, {0x91, 39}, {0x93, 4},
                   {0x95, 6}, {0x96, 3}, {0x99, 0}, {0xA2, 73}, {0xA9, 4}, {0xAA, 0}, {0xB4, 29}, {0xB7, 9},
                   {0xB8, 0}, {0x00, 0}, {0xFF, 0}};
    // A length of 0 stands for an opcode without a known size; the reader answers such an opcode
    // with its unknown command size message.
    for (auto& c : lengths)
        EXPECT_EQ(armCommandLength(c.first), c.length) << std::hex << int(c.first);

    // This reader is never run, so the two paths need not exist; only its naming is used.
    CKArmJobFileReader reader(L"in", L"out", CKArmDumpAxes(), CKArmUnitFactors::standard());
    EXPECT_EQ(reader.getOpcodeName(0x81).ToUtf8(), "81H_KMCMD_SHIFT_AD");
    // The low bits of a line opcode can hold data, so 0x2B is named after its base opcode 20H.
    // 0x30 matches no entry and gets the invalid name.
    EXPECT_EQ(reader.getOpcodeName(0x2B).ToUtf8(), "20H_KMCMD_ENGRAVE_LINE_WORD");
    EXPECT_EQ(reader.getOpcodeName(0x1B).ToUtf8(), "10H_KMCMD_ENGRAVE_LINE_ENERGY_WORD");
    EXPECT_EQ(reader.getOpcodeName(0x30).ToUtf8(), "30H_INVALID");
}

TEST(ArmJobCommands, UnitFactorsAndConversions)
{
    const CKArmUnitFactors u = CKArmUnitFactors::standard();
    EXPECT_NEAR(u.fv, 214.74836475, 1e-8);
    EXPECT_NEAR(u.fa, 0.7036767041945625, 1e-12);
    CKArmJobFileReader reader(L"in", L"out", CKArmDumpAxes(), u);
    // About 88.889 pulses per mm. 1908874 / 214.748 / 88.889 is just under 100 mm per second,
    // times 60 just under 6000, so the expected values need rounding to the nearest integer;
    // truncation would give 5999.
    const double ppm = 6400.0 / 72.0;
    EXPECT_EQ(reader.speedOf(1908874, ppm), 6000);
    EXPECT_EQ(reader.accelOf(125097, ppm), 2000);
    // An axis without pulses converts to 0 rather than dividing by zero.
    EXPECT_EQ(reader.speedOf(1908874, 0), 0);
    EXPECT_EQ(reader.jerkOf(5, 0), 0);
}

TEST_F(ArmJobReaderTest, DumpsASoundJobLineByLine)
{
    const Job job = sampleJob();
    bool ok = false, sound = false;
    std::vector<std::string> messages;
    const std::string text = dump(job.bytes, ok, messages, false, &sound);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(sound);
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // element to read.
    EXPECT_TRUE(messages.empty()) << messages.front();
    char fileStart[256];
    std::snprintf(fileStart, sizeof fileStart,
                  "  A2H_KMCMD_FILE_START: FileSize=%d, LineNum=3, ElementNo=1, FileName=demo, CutEnergy=50.0, "
                  "EngraveEnergy=20.0, CutSpeed=600, EngraveSpeed=1200\n",
                  static_cast<int>(job.bytes.size()));
    std::string energy = "  B4H_KMCMD_ENERGY_TABLE: ";
    // Entries 0 to 19 end with a comma and a space; the last one is added separately because it
    // ends the line.
    for (int i = 0; i < 20; ++i)
        energy += "Energy" + std::to_string(i) + "=" + std::to_string(i + 1) + ", ";
    energy += "Energy20=21\n";
    const std::string expected =
        std::string(fileStart) +
        "  A0H_KMCMD_LASER_PARA: LaserType=0, Freq=40, EnergyStep=0.2 ,PreEnergy=25\n" + energy +
        "  B0H_KMCMD_AD_TIME_BASE: Period=16, Counter=1\n"
        "  B5H_KMCMD_DEVICE_PARA: xPara=2034, yPara=2035, zPara=7, uPara=9\n"
        "  81H_KMCMD_SHIFT_AD: L=Off, R=Off, XUsed, YUsed, IO=0X000C0005, P(8889,0), V=1908874(6000), "
        "Vs=190887(600), Ve=190887(600), Rdp=8000, A=62548(1000), D=125097(2000), dA=4096, LightOut=50.2, "
        "D(100.001,0.000),(100.001,0.000)\n"
        "  87H_KMCMD_CONSTANT: L=Off, R=Off, IO=0X000F0005, P(1000,0), V=954437(3000), dA=1000, LightOut=0.0, "
        "D(0.000,0.000), (100.001,0.000)\n"
        "  90H_KMCMD_START_ENGRAVE\n"
        "  91H_KMCMD_ENGRAVE_ROW_START: L=On, R=On, XUsed, YUsed, IO=0X00CC0005, Row=0, Px=889, Py=0, "
        "V=1908874(6000), Vs=190887(600), Ve=190887(600), Rdp=800, A=62548(1000), LightOut=100, "
        "(110.002,0.000)\n"
        "\t  97H_KMCMD_ENGRAVE_LINE_HALFWORD: L, P=200\n"
        "\t  96H_KMCMD_ENGRAVE_LINE_BYTE: LP=5, (2)--,10,L3\n"
        "\t  98H_KMCMD_ENGRAVE_LINE_HALFWORD_DELTA: L, P=300, (1)\n"
        ",L, 295\n"
        "\t  20H_KMCMD_ENGRAVE_LINE_WORD: L, P=40000\n"
        "  9AH_KMCMD_ENGRAVE_ROW_END: Chksum=" +
        [&] {
            char s[16];
            // Takes the sum from the job's own bytes, low byte first, so the text follows if the
            // row's lines are changed. Here it gives 732H.
            std::snprintf(s, sizeof s, "%XH", job.bytes[job.rowEnd + 2] | (job.bytes[job.rowEnd + 3] << 8));
            return std::string(s);
        }() +
        ", Pulse=40813, ErrorRow\n"
        "  A3H_KMCMD_FILE_END: L=Off, R=Off, XUsed, YUsed, IO=0X000C0005\n" +
        sumLine(job.bytes) + "***Total pulse count: x=8889, y=0, z=0, u=0\n";
    EXPECT_EQ(text, expected);
}

TEST_F(ArmJobReaderTest, JovDumpDiffersInFlagsTailsAndTotals)
{
    const Job job = sampleJob();
    bool ok = false;
    std::vector<std::string> messages;
    const std::string text = dump(job.bytes, ok, messages, true);
    EXPECT_TRUE(ok);
    // This variant prints its flags without spaces after the commas and the flag word in
    // lower-case hex.
    EXPECT_NE(text.find("  81H_KMCMD_SHIFT_AD: L=Off,R=off,XUsed,YUsed, IO=0X000c0005, P(8889,0), "), std::string::npos)
        << text;
    EXPECT_NE(text.find("dA=4096, LightOut=50.2, (100.001,0.000)\n"), std::string::npos);
    // The dwell's count goes to the X total here.
    EXPECT_NE(text.find("***Total pulse count: x=9889, y=0\n"), std::string::npos);
    EXPECT_NE(text.find("  91H_KMCMD_ENGRAVE_ROW_START: Row=0, Px=889"), std::string::npos);
    // The line break directly after the count proves that the ErrorRow mark of the other dump is
    // absent.
    EXPECT_NE(text.find("Pulse=40813\n"), std::string::npos);
}

TEST_F(ArmJobReaderTest, DamagedFilesEndWithTheirMessages)
{
    const Job job = sampleJob();
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
        // The result expected from run. Only the wrong file sum makes it false, so the other kinds
        // of damage can be told only by isSound.
        bool runOk;
        // A piece of the dump that shows how far the reader got before or despite the damage.
        const char* lineShown;
    };
    Bytes noSum(job.bytes.begin(), job.bytes.end() - 2);
    Bytes unknown = job.bytes;
    // The first opcode after the 512-byte header and the 73-byte start command.
    unknown[512 + 73] = 0x30;
    Bytes badCommand = job.bytes;
    // Adds up the header and the commands before the move, giving 647. The check that follows
    // stops the test if the layout of sampleJob changes without this sum.
    const size_t moveAt = 512 + 73 + 13 + 29 + 7 + 13;
    ASSERT_EQ(badCommand[moveAt], KMCMD_SHIFT_AD);
    // Offset 42 is the last byte of the 43-byte move, so its sum is wrong while its fields stay
    // intact.
    badCommand[moveAt + 42] ^= 1;
    Bytes badRow = job.bytes;
    badRow[job.rowEnd + 2] ^= 1;
    // The row's lines are 18 bytes; keep the first line and the byte form's
    // fixed part with one of its two further runs.
    Bytes cutRuns(job.bytes.begin(), job.bytes.begin() + static_cast<long>(job.rowEnd) - 18 + 4 + 3 + 1);
    Bytes badFileSum = job.bytes;
    badFileSum.back() ^= 1;
    const Case cases[] = {
        {"no file sum", noSum, "Failed in reading last checksum.\n", true, "  A3H_KMCMD_FILE_END"},
        {"opcode 0x30", unknown, "Unknown command size, cmd=(30H_INVALID).\n", true, "***Total pulse count"},
        {"command sum", badCommand, "Incorrect checksum, cmd=(81H_KMCMD_SHIFT_AD).\n", true, "DEVICE_PARA"},
        // Message boxes show at most 63 characters.
        {"row sum", badRow, "Incorrect engrave row end checksum, cmd=(9AH_KMCMD_ENGRAVE_ROW_", true,
         "(Actual="},
        {"runs cut short", cutRuns, "Failed in reading bytes in KMCmdEngraveLineByte.\n", true,
         "97H_KMCMD_ENGRAVE_LINE_HALFWORD"},
        {"file sum", badFileSum, "Incorrect file checksum.\n", false, "***Calculated checksum"},
    };
    for (const Case& c : cases) {
        platform::clearShownMessageBoxes();
        // Both flags start at the opposite of what is expected, so a dump that failed to set them
        // would not pass.
        bool ok = !c.runOk, sound = true;
        std::vector<std::string> messages;
        const std::string text = dump(c.bytes, ok, messages, false, &sound);
        EXPECT_EQ(ok, c.runOk) << c.name;
        EXPECT_FALSE(sound) << c.name;
        ASSERT_FALSE(messages.empty()) << c.name;
        // Only the first message is compared, since one damaged byte can also upset a later check
        // such as the file sum.
        EXPECT_EQ(messages.front(), c.message) << c.name;
        EXPECT_NE(text.find(c.lineShown), std::string::npos) << c.name << "\n" << text;
        // Both summary lines are always written.
        EXPECT_NE(text.find("***Calculated checksum is "), std::string::npos) << c.name;
        EXPECT_NE(text.find("***Total pulse count: "), std::string::npos) << c.name;
    }
    // A wrong command sum writes no line for that command.
    bool ok = false;
    std::vector<std::string> messages;
    EXPECT_EQ(dump(badCommand, ok, messages).find("81H_KMCMD_SHIFT_AD:"), std::string::npos);
}

// orvextool jobdump run as a program: the dump on standard output, the
// reader's messages on standard error, the exit code telling a sound file.
TEST_F(ArmJobReaderTest, JobDumpCommand)
{
    const std::string tool = std::string(ORVEX_BIN_DIR) + "/orvextool";
    auto run = [&](const std::string& args, std::string& out, std::string& err) {
        // The pipe carries standard output alone, so standard error goes to a file and the two can
        // be compared separately.
        const std::string errPath = (m_dir / "err.txt").string();
        FILE* pipe = popen((tool + " jobdump " + args + " 2>" + errPath).c_str(), "r");
        out.clear();
        char buf[4096];
        size_t n;
        // Reads to the end of the output before pclose, so the tool is not held up by a full pipe.
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        const int status = pclose(pipe);
        std::ifstream e(errPath);
        err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
        // -1 marks a tool that did not exit by itself, which keeps it apart from the exit codes 0,
        // 1 and 2 checked below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    Job job = sampleJob();
    const std::string good = std::filesystem::path(write(job.bytes, "good.vru")).string();
    std::string out, err;
    EXPECT_EQ(run(good, out, err), 0) << err;
    EXPECT_NE(out.find("  A3H_KMCMD_FILE_END: L=Off"), std::string::npos);
    EXPECT_TRUE(err.empty()) << err;

    job.bytes.back() ^= 0xFF;
    const std::string bad = std::filesystem::path(write(job.bytes, "bad.vru")).string();
    // Exit code 2 means the file was dumped but is not sound: the totals still appear on standard
    // output.
    EXPECT_EQ(run("--jov " + bad, out, err), 2);
    EXPECT_NE(out.find("***Total pulse count: x=9889, y=0"), std::string::npos);
    EXPECT_EQ(err, "Incorrect file checksum.\n");

    // Exit code 1 means there was nothing to read, and the tool itself reports the path.
    EXPECT_EQ(run((m_dir / "none.vru").string(), out, err), 1);
    EXPECT_EQ(err, "Cannot open " + (m_dir / "none.vru").string() + "\n");
}

TEST_F(ArmJobReaderTest, AMissingFileIsAFailedRunWithoutMessage)
{
    const std::wstring out = (m_dir / "x.txt").wstring();
    CKArmJobFileReader reader(L"/nonexistent/job.bin", out.c_str(), CKArmDumpAxes(), CKArmUnitFactors::standard());
    // The reader reports a missing input through its result alone, so telling the user is left to
    // the caller.
    EXPECT_FALSE(reader.run());
    EXPECT_TRUE(platform::shownMessageBoxes().empty());
}

} // namespace
