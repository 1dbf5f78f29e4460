// The machine panel's link commands: every request byte by byte, its sum
// written as the sender writes it, against packets worked out by hand from
// the framing (magic, group, length, sub-command, payload, 8-bit sum), and
// the head of the reply template each exchange checks the answer against.
#include "orvex/armctl/arm_link_commands.h"
#include "orvex/armctl/arm_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hexOf(std::span<const BYTE> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (BYTE b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The read-back of a mode setting as the mode page sends it.
CKArmLinkPackets modeRead(uint16_t setting, uint16_t replyLength = ARM_MODE_REPLY_LENGTH)
{
    return CKArmLinkPackets(
        CKArmLinkCommand{ARM_MODE_GROUP, static_cast<uint16_t>(setting + 1), ARM_MODE_READ_LENGTH, replyLength});
}

TEST(ArmLinkCommands, EveryRequestAndReplyTemplateByteByByte)
{
    struct Case {
        const char* name;
        CKArmLinkPackets packets;
        const char* request;   // sum included
        const char* replyHead; // the first 8 bytes; the rest are zeros
    };
    const std::vector<Case> cases = {
        {"list files", CKArmLinkPackets(ARM_LINK_LIST_FILES), "aa550b000900010014", "aa550b0019000100"},
        {"run file 7", armLinkRequest(ARM_LINK_RUN_FILE, 7), "aa550b000d0002000700000020", "aa550b000d000200"},
        {"format", CKArmLinkPackets(ARM_LINK_FORMAT_FILES), "aa550b000900040017", "aa550b0019000400"},
        {"frame file 9", armLinkRequest(ARM_LINK_FRAME_FILE, 9), "aa550b000d0006000900000026", "aa550b000d000600"},
        {"continue", armLinkRequest(ARM_LINK_CONTINUE, ARM_CONTINUE_RUN), "aa550b000d000700000000001e",
         "aa550b000d000700"},
        {"abort", armLinkRequest(ARM_LINK_CONTINUE, ARM_CONTINUE_ABORT), "aa550b000d000700aa000000c8",
         "aa550b000d000700"},
        {"door alarm on", armLinkRequest(ARM_LINK_DOOR_ALARM, ARM_DOOR_ALARM_ON), "aa550d000d000300110000002d",
         "aa550d0011000300"},
        {"door alarm off", armLinkRequest(ARM_LINK_DOOR_ALARM, ARM_DOOR_ALARM_OFF), "aa550d000d000300000000001c",
         "aa550d0011000300"},
        {"options", CKArmLinkPackets(ARM_LINK_READ_OPTIONS), "aa550d000900040019", "aa550d0011000400"},
        {"state text", CKArmLinkPackets(ARM_LINK_STATE_TEXT), "aa550d00090005001a", "aa550d0011000500"},
        {"reboot", CKArmLinkPackets(ARM_LINK_REBOOT), "aa550d00090006001b", "aa550d000d000600"},
        {"recover", CKArmLinkPackets(ARM_LINK_RECOVER_DEFAULTS), "aa550d00090008001d", "aa550d0015000800"},
        {"fan on", armLinkSwitchRequest(ARM_LINK_FAN, ARM_FAN_ON), "aa550d000d000d00ff00000025", "aa550d000d000d00"},
        {"fan off", armLinkSwitchRequest(ARM_LINK_FAN, ARM_FAN_OFF), "aa550d000d000d000000000026",
         "aa550d000d000d00"},
        {"laser", CKArmLinkPackets(ARM_LINK_LASER_ENABLE), "aa550e000900010017", "aa550e000d000100"},
        {"pause", CKArmLinkPackets(ARM_LINK_PAUSE_JOB), "aa550e000900020018", "aa550e000d000200"},
        {"resume", CKArmLinkPackets(ARM_LINK_RESUME_JOB), "aa550e000900030019", "aa550e000d000300"},
        {"stop", CKArmLinkPackets(ARM_LINK_STOP_JOB), "aa550e00090004001a", "aa550e000d000400"},
        {"origin", armLinkSwitchRequest(ARM_LINK_BACK_TO_ORIGIN, 1), "aa550e000d0005000100000020",
         "aa550e000d000500"},
        {"set origin", armLinkSwitchRequest(ARM_LINK_SET_ORIGIN, 1), "aa550e000d0007000100000022",
         "aa550e000d000700"},
        {"state", CKArmLinkPackets(ARM_LINK_READ_STATE), "aa550f000900010018", "aa550f0011000100"},
        {"error file", CKArmLinkPackets(ARM_LINK_ERROR_FILE), "aa550b000900050018", "aa550b0025000500"},
        {"self-check", CKArmLinkPackets(ARM_LINK_SELF_CHECK), "aa550d00090007001c", "aa550d000d000700"},
        {"firmware", CKArmLinkPackets(ARM_LINK_FIRMWARE_INFO), "aa550e000b000900000021", "aa550e005d000900"},
        {"system log", CKArmLinkPackets(ARM_LINK_SYSTEM_LOG), "aa550f000900020019", "aa550f000d000200"},
        // The speed curve's replies carry the next sub-command.
        {"speed curve", CKArmLinkPackets(ARM_LINK_SPEED_CURVE), "aa550f00090003001a", "aa550f0011000400"},
        {"speed chunk", CKArmLinkPackets(ARM_LINK_SPEED_CURVE_CHUNK), "aa550f00090005001c", "aa550f000d020600"},
        // The mode settings read back with the sub-command after their own;
        // the origin mode answers with its 32-bit value.
        {"read origin mode", modeRead(ARM_MODE_ORIGIN, ARM_MODE_ORIGIN_REPLY_LENGTH), "aa550d000900020017",
         "aa550d0011000200"},
        {"read self-check at boot", modeRead(ARM_MODE_SELF_CHECK_AT_BOOT), "aa550d0009000a001f", "aa550d000d000a00"},
        {"read direction", modeRead(ARM_MODE_DIRECTION), "aa550d0009000c0021", "aa550d000d000c00"},
        {"read alarm", modeRead(ARM_MODE_ALARM), "aa550d000900100025", "aa550d000d001000"},
        {"read soft limit", modeRead(ARM_MODE_SOFT_LIMIT), "aa550d000900120027", "aa550d000d001200"},
        {"read buzzer", modeRead(ARM_MODE_BUZZER), "aa550d000900140029", "aa550d000d001400"},
        {"read cooling", modeRead(ARM_MODE_COOLING), "aa550d00090016002b", "aa550d000d001600"},
        {"read current show", modeRead(ARM_MODE_CURRENT_SHOW), "aa550d00090018002d", "aa550d000d001800"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        std::span<BYTE> request = c.packets.request();
        fillChecksum(request.data(), static_cast<int>(request.size()));
        EXPECT_EQ(hexOf(request), c.request);
        const std::span<BYTE> reply = c.packets.reply();
        ASSERT_GE(reply.size(), 8u);
        EXPECT_EQ(reply.size(), armU16(reply, ARM_OFFSET_LENGTH));
        EXPECT_EQ(hexOf(reply.first(8)), c.replyHead);
        EXPECT_EQ(hexOf(reply.subspan(8)), std::string(2 * (reply.size() - 8), '0'));
    }
    // The longest request and reply fit the packets' buffers.
    CKArmLinkPackets longest(ARM_LINK_DELETE_FILES);
    EXPECT_EQ(longest.request().size(), 108u);
    EXPECT_EQ(longest.reply().size(), 211u);
    EXPECT_EQ(CKArmLinkPackets(ARM_LINK_SPEED_CURVE_CHUNK).reply().size(), 525u);
}

TEST(ArmLinkCommands, DeleteAndRightHeadRequests)
{
    // Flags at 8 + index for the indexes 0 and 98; 99 has no flag and is
    // refused with nothing built.
    std::vector<CKArmFileRecord> records(3);
    records[1].bytes[20] = 98;
    records[2].bytes[20] = 99;
    BYTE request[108];
    ASSERT_TRUE(buildArmDeleteFilesRequest({&records[0], &records[1]}, request));
    EXPECT_EQ(hexOf(std::span<const BYTE>(request, 8)), "aa550b006c000300");
    for (int i = 8; i < 107; ++i)
        EXPECT_EQ(request[i], i == 8 || i == 8 + 98 ? 1 : 0) << i;
    EXPECT_EQ(request[107], 0x7B);
    EXPECT_FALSE(buildArmDeleteFilesRequest({&records[0], &records[2]}, request));
    EXPECT_EQ(hexOf(std::span<const BYTE>(request, 108)), std::string(216, '0'));

    // Head type 2 gives code 1 and 400 / 10 x (150.25 - 50) + 0.5 = 4010
    // pulses; an axis without Rl gives no pulses and another type code 0.
    BYTE head[29];
    buildArmRightHeadRequest(head, 2, 50.0, 400, 10.0, 150.25);
    EXPECT_EQ(hexOf(head), "aa550c001d000d0001000000aa0f00000100000050c30000ea4a020039");
    buildArmRightHeadRequest(head, 1, 0.0, 6400, 0.0, 80.0);
    EXPECT_EQ(hexOf(head), "aa550c001d000d000000000000000000000000000000000080380100ee");
}

} // namespace
