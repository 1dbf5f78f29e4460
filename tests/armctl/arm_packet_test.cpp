// Packet framing: the 8-bit sum, the field readers' bounds and the heads.
#include "orvex/armctl/arm_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ArmPacket, FillChecksumSumsAllButTheLastByte)
{
    struct Case {
        std::vector<BYTE> bytes;
        BYTE sum;
    };
    // The sum keeps 8 bits: FF + FF = 1FE gives FE. A packet of one byte has nothing to add up, so
    // its only byte becomes 0 whatever it held.
    const Case cases[] = {
        // The status request 15/1: aa 55 0f 00 09 00 01 00 sum to 0x118: 0x18.
        {{0xAA, 0x55, 0x0F, 0x00, 0x09, 0x00, 0x01, 0x00, 0xEE}, 0x18},
        {{0xFF, 0xFF, 0x00}, 0xFE},
        {{0x00}, 0x00},
        {{0x42}, 0x00},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> p = c.bytes;
        fillChecksum(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(p.back(), c.sum);
        EXPECT_TRUE(verifyChecksum(p.data(), static_cast<int>(p.size())));
        // One flipped bit in the sum byte has to be enough to fail the check.
        p.back() ^= 1;
        EXPECT_FALSE(verifyChecksum(p.data(), static_cast<int>(p.size())));
    }
    // With length 0 there is no last byte, so nothing may be written.
    BYTE untouched = 7;
    fillChecksum(&untouched, 0);
    EXPECT_EQ(untouched, 7);
}

TEST(ArmPacket, HeadsAndFieldsAreLittleEndianAndBounded)
{
    BYTE p[13];
    initArmPacket(p, 14, 13, 6);
    armPutU16(p, 8, 0x1234);
    const BYTE head[] = {0xAA, 0x55, 14, 0, 13, 0, 6, 0, 0x34, 0x12};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), p));
    EXPECT_EQ(armS16(p, 8), 0x1234);
    EXPECT_EQ(armU32(p, 10), 0u);  // 10..13 reaches past the 13 bytes
    EXPECT_EQ(armU16(p, 12), 0u);  // 12..13 likewise
    armPutU32(p, 10, 0xFFFFFFFF);   // does not fit: nothing written
    // The array is not initialised here, so this zero also shows that initArmPacket clears the
    // bytes behind the head.
    EXPECT_EQ(p[10], 0);

    BYTE s[9];
    initArmShortPacket(s, 3, 9);
    // -1014 is 0xFC0A in 16 bits: stored as 0A FC and read back with its sign.
    armPutU16(s, 6, static_cast<uint16_t>(-1014));
    EXPECT_EQ(armS16(s, 6), -1014);
    EXPECT_EQ(s[6], 0x0A);
    EXPECT_EQ(s[7], 0xFC);
}

TEST(ArmPacket, ShortGroupsAreTheFileAndFirmwareGroups)
{
    // Runs through all 32 group numbers, so a group wrongly added to the short ones fails as
    // surely as one left out.
    for (unsigned g = 0; g < 32; ++g) {
        bool expected = g == 1 || g == 2 || g == 3 || g == 4 || g == 7 || g == 8 || g == 19 || g == 20;
        EXPECT_EQ(isArmShortGroup(g), expected) << g;
    }
}

} // namespace
