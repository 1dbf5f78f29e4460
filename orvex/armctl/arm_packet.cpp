/*
 * Lays out and checks the bytes of the controller's packets. The head writers zero the whole
 * packet before storing the magic and the head fields, so payload goes in after them, and the
 * checksum goes in last because it sums what precedes it. The field readers and writers check the
 * span's bounds, while the two checksum functions rely on the caller's length.
 */
#include "orvex/armctl/arm_packet.h"

#include <algorithm>

bool isArmShortGroup(unsigned group)
{
    switch (group) {
    case 1: case 2: case 3: case 4: case 7: case 8: case 19: case 20:
        return true;
    default:
        return false;
    }
}

void fillChecksum(BYTE* buffer, int length)
{
    if (buffer == nullptr || length < 1)
        return;
    BYTE sum = 0;
    for (int i = 0; i < length - 1; ++i)
        sum = static_cast<BYTE>(sum + buffer[i]);
    buffer[length - 1] = sum;
}

bool verifyChecksum(const BYTE* buffer, int length)
{
    if (buffer == nullptr || length < 1)
        return false;
    BYTE sum = 0;
    for (int i = 0; i < length - 1; ++i)
        sum = static_cast<BYTE>(sum + buffer[i]);
    return buffer[length - 1] == sum;
}

uint16_t armU16(std::span<const BYTE> p, size_t off)
{
    // The second comparison catches an offset near the top of size_t, where off + 2 wraps to a
    // small number and would pass the first one.
    if (off + 2 > p.size() || off + 2 < off)
        return 0;
    return static_cast<uint16_t>(p[off] | p[off + 1] << 8);
}

int16_t armS16(std::span<const BYTE> p, size_t off)
{
    return static_cast<int16_t>(armU16(p, off));
}

uint32_t armU32(std::span<const BYTE> p, size_t off)
{
    if (off + 4 > p.size() || off + 4 < off)
        return 0;
    // Each byte is widened before its shift, because a BYTE promotes to int and shifting 0x80 or
    // more by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[off]) | static_cast<uint32_t>(p[off + 1]) << 8 |
           static_cast<uint32_t>(p[off + 2]) << 16 | static_cast<uint32_t>(p[off + 3]) << 24;
}

void armPutU16(std::span<BYTE> p, size_t off, uint16_t v)
{
    if (off + 2 > p.size() || off + 2 < off)
        return;
    p[off] = static_cast<BYTE>(v & 0xFF);
    p[off + 1] = static_cast<BYTE>(v >> 8);
}

void armPutU32(std::span<BYTE> p, size_t off, uint32_t v)
{
    if (off + 4 > p.size() || off + 4 < off)
        return;
    for (int i = 0; i < 4; ++i)
        p[off + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

void initArmPacket(std::span<BYTE> p, uint16_t group, uint16_t length, uint16_t sub)
{
    std::fill(p.begin(), p.end(), BYTE{0});
    armPutU16(p, 0, ARM_MAGIC);
    armPutU16(p, ARM_OFFSET_GROUP, group);
    armPutU16(p, ARM_OFFSET_LENGTH, length);
    armPutU16(p, ARM_OFFSET_SUB, sub);
}

void initArmShortPacket(std::span<BYTE> p, uint16_t group, uint16_t length)
{
    std::fill(p.begin(), p.end(), BYTE{0});
    armPutU16(p, 0, ARM_MAGIC);
    armPutU16(p, ARM_OFFSET_GROUP, group);
    armPutU16(p, ARM_OFFSET_LENGTH, length);
}
