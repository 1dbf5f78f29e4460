/*
 * Builds request packets for the ARM link in memory and sends nothing itself. Each builder starts
 * from a zeroed packet with its head written and then puts the payload from offset 8. The general
 * helpers and armRightHeadPacket leave the last byte, the sum, to the sender, while the delete and
 * right head position requests come back with it filled in.
 */
#include "orvex/armctl/arm_link_commands.h"

#include "orvex/armctl/arm_packet.h"

#include <algorithm>
#include <cstring>

CKArmLinkPackets::CKArmLinkPackets(const CKArmLinkCommand& command) : m_command(command)
{
    initArmPacket(request(), command.group, command.length, command.sub);
    initArmPacket(reply(), command.group, command.replyLength, command.replySubCommand());
}

void initArmLinkRequest(std::span<BYTE> packet, const CKArmLinkCommand& command)
{
    initArmPacket(packet, command.group, command.length, command.sub);
}

CKArmLinkPackets armLinkRequest(const CKArmLinkCommand& command, uint32_t value)
{
    CKArmLinkPackets packets(command);
    armPutU32(packets.request(), 8, value);
    return packets;
}

CKArmLinkPackets armLinkSwitchRequest(const CKArmLinkCommand& command, uint16_t value)
{
    CKArmLinkPackets packets(command);
    armPutU16(packets.request(), 8, value);
    armPutU16(packets.request(), 10, 0);
    return packets;
}

bool buildArmDeleteFilesRequest(const std::vector<const CKArmFileRecord*>& records, BYTE* request)
{
    const CKArmLinkCommand& c = ARM_LINK_DELETE_FILES;
    std::memset(request, 0, c.length);
    // Every index is checked before a flag is written, because 8 + index is used unguarded below.
    // Index 98 lands on byte 106, the last before the sum at 107; a larger one would hit the sum
    // or run past the request.
    for (const CKArmFileRecord* r : records) {
        // The request has one flag for each of the indexes 0 to 98.
        if (r->getIndex() >= static_cast<uint32_t>(ARM_MAX_FILES))
            return false;
    }
    initArmPacket(std::span<BYTE>(request, c.length), c.group, c.length, c.sub);
    for (const CKArmFileRecord* r : records)
        request[8 + r->getIndex()] = 1;
    fillChecksum(request, c.length);
    return true;
}

std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> armRightHeadPacket(uint16_t code, uint32_t at12, uint32_t at20,
                                                                uint32_t at24)
{
    std::array<BYTE, ARM_LINK_RIGHT_HEAD.length> p{};
    initArmLinkRequest(p, ARM_LINK_RIGHT_HEAD);
    armPutU16(p, 8, code);
    armPutU32(p, 12, at12);
    armPutU16(p, 16, code);
    armPutU32(p, 20, at20);
    armPutU32(p, 24, at24);
    return p;
}

void buildArmRightHeadRequest(BYTE* request, int headType, double minDistance, double rp, double rl,
                              double position)
{
    const uint16_t code = headType == 2 ? 1 : headType == 4 ? 17 : 0;
    const double pulses = rl != 0.0 ? rp / rl * (position - minDistance) + 0.5 : 0.0;
    // The casts pass through int64_t because converting a negative double straight to an unsigned
    // type is undefined; this way -1000 wraps to 4294966296. With rp 5000, rl 50, minDistance 10
    // and position 30 the pulses are 100 x 20 + 0.5, truncated to 2000.
    const auto p = armRightHeadPacket(code, static_cast<uint32_t>(static_cast<int64_t>(pulses)),
                                      static_cast<uint32_t>(static_cast<int64_t>(minDistance * 1000)),
                                      static_cast<uint32_t>(static_cast<int64_t>(position * 1000)));
    std::copy(p.begin(), p.end(), request);
    fillChecksum(request, ARM_LINK_RIGHT_HEAD.length);
}
