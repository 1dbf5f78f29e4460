/*
 * Follows speed-curve data from the controller's raw bytes to a file and back. A simulated
 * controller serves the bytes in chunks, the splitter turns each 12-byte sample into one 16-bit
 * value for each of four channels, and the file functions store those channels behind a sample
 * count. Each test feeds in counting bytes, so a lost, swapped or shifted byte shows up as a wrong
 * value.
 */
#include "orvex/machine/speed_curve.h"
#include "machine_link_fixture.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Byte i holds i + 1, wrapping to 0 at i = 255, so longer patterns repeat every 256 bytes.
std::vector<BYTE> pattern(size_t n)
{
    std::vector<BYTE> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(i + 1);
    return b;
}

} // namespace

TEST(SpeedCurve, SplitsTwelveByteSamples)
{
    for (size_t n : {0, 1, 3, 11}) {
        EXPECT_EQ(splitSpeedData(pattern(n)).samples(), 0u) << n;
    }
    // 28 bytes are two samples and 4 left over, which are dropped.
    EXPECT_EQ(splitSpeedData(pattern(28)).samples(), 2u);
    CKSpeedCurve c = splitSpeedData(pattern(24));
    ASSERT_EQ(c.samples(), 2u);
    // Sample 0: bytes 1..12; channel 4 is bytes 4-5, channel 3 bytes 6-7.
    EXPECT_EQ(c.channel[0][0], 0x0201);
    EXPECT_EQ(c.channel[1][0], 0x0403);
    EXPECT_EQ(c.channel[3][0], 0x0605);
    EXPECT_EQ(c.channel[2][0], 0x0807);
    EXPECT_EQ(c.channel[0][1], 0x0E0D);
}

TEST(SpeedCurve, ReadsTheControllerInChunks)
{
    armsim::Options o;
    o.haveCurve = true;
    std::vector<BYTE> data = pattern(1212);
    o.curve.assign(data.begin(), data.end());
    o.curveChunk = 100;
    SimLink link(o);
    CKArmCmdIO io(2000);
    std::vector<BYTE> got;
    CString error;
    ASSERT_TRUE(readArmSpeedData(io, link.sink.get(), got, error)) << error.ToUtf8();
    EXPECT_EQ(got, data);
    EXPECT_EQ(splitSpeedData(got).samples(), 101u);

    // On the first pass got still holds the 1212 bytes read above, so an empty result also shows
    // that old content is cleared.
    for (size_t total : {0, 3}) {
        armsim::Options small;
        small.haveCurve = true;
        small.curve.assign(total, 9);
        SimLink l(small);
        CKArmCmdIO io2(2000);
        ASSERT_TRUE(readArmSpeedData(io2, l.sink.get(), got, error));
        EXPECT_TRUE(got.empty());
        EXPECT_FALSE(l.sim.saw("rx 15/5 9 ok"));
    }
}

TEST(SpeedCurve, FileRoundTripAndBound)
{
    const std::wstring path = L"C:\\SpeedCurve.txt";
    CKSpeedCurve c = splitSpeedData(pattern(36));
    CString error;
    ASSERT_TRUE(writeSpeedCurveFile(path, c, error));
    std::ifstream in(platform::mapPath(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A 4-byte count, then 3 samples of 4 channels at 2 bytes each: 28 bytes.
    ASSERT_EQ(bytes.size(), 4u + 8u * 3u);
    // The length 6 is needed because the count's zero bytes would otherwise end the string after
    // one character.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\3\0\0\0\1\2", 6));
    EXPECT_EQ(platform::mapPath(path).rfind(platform::programFolder(), 0), 0u);
    CKSpeedCurve back;
    ASSERT_TRUE(readSpeedCurveFile(path, back, error));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(back.channel[k], c.channel[k]);

    // The writer takes both sizes; the limit of 100000 samples is the reader's.
    for (uint32_t n : {100000u, 100001u}) {
        CKSpeedCurve big;
        for (auto& ch : big.channel)
            ch.assign(n, 7);
        ASSERT_TRUE(writeSpeedCurveFile(path, big, error));
        CKSpeedCurve read;
        EXPECT_EQ(readSpeedCurveFile(path, read, error), n == 100000u);
        if (n != 100000u) {
            EXPECT_EQ(error.ToUtf8(), "\xE6\x89\x93\xE5\xBC\x80\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB1\xE8\xB4\xA5");
        }
    }
    // A file that cannot be made is named, with why.
    const std::wstring unwritable = L"C:\\no such folder\\SpeedCurve.txt";
    EXPECT_FALSE(writeSpeedCurveFile(unwritable, c, error));
    EXPECT_EQ(error.ToUtf8().rfind("Fail to create file " + platform::mapPath(unwritable), 0), 0u) << error.ToUtf8();
    CKSpeedCurve none;
    EXPECT_FALSE(readSpeedCurveFile(L"C:\\nothing.txt", none, error));
    EXPECT_EQ(error.ToUtf8(), "File does not exist.");
    EXPECT_EQ(speedCurveOpenTitle().ToUtf8(), "\xE6\x89\x93\xE5\xBC\x80\xE9\x80\x9F\xE5\xBA\xA6\xE6\x9B\xB2\xE7\xBA\xBF\xE6\x96\x87\xE4\xBB\xB6");
}
