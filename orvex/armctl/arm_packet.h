// The ARM link's packet: magic 0x55AA, command group, total length
// (checksum byte included), in most groups a sub-command, the payload, and
// an 8-bit sum of all preceding bytes as the last byte. Every multi-byte
// field is little-endian. The file-transfer and firmware groups (1, 2, 3, 4,
// 7, 8, 19, 20) have no sub-command: their head is 6 bytes, not 8.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint16_t ARM_MAGIC = 0x55AA;
// Every reply of an exchange is received into a buffer of this size.
inline constexpr int ARM_REPLY_BUFFER_SIZE = 10240;
inline constexpr int ARM_HEAD_SIZE = 8;       // magic, group, length, sub-command
inline constexpr int ARM_SHORT_HEAD_SIZE = 6; // magic, group, length

// Offsets of the head fields and of the reply code in the two forms.
inline constexpr int ARM_OFFSET_GROUP = 2;
inline constexpr int ARM_OFFSET_LENGTH = 4;
inline constexpr int ARM_OFFSET_SUB = 6;
inline constexpr int ARM_OFFSET_CODE = 8;
inline constexpr int ARM_OFFSET_SHORT_CODE = 6;

// True for the groups whose packets carry no sub-command.
bool isArmShortGroup(unsigned group);

// Writes the 8-bit sum of bytes 0 .. length-2 into byte length-1; a length
// of 1 writes 0 into byte 0, a length below 1 writes nothing.
void fillChecksum(BYTE* buffer, int length);
// True when byte length-1 is the 8-bit sum of bytes 0 .. length-2.
bool verifyChecksum(const BYTE* buffer, int length);

// Little-endian field readers; a field that does not lie wholly inside the
// packet reads as 0, so a short or truncated reply never reads past its end.
uint16_t armU16(std::span<const BYTE> packet, size_t offset);
int16_t armS16(std::span<const BYTE> packet, size_t offset);
uint32_t armU32(std::span<const BYTE> packet, size_t offset);
// Field writers; a field that does not fit is not written.
void armPutU16(std::span<BYTE> packet, size_t offset, uint16_t value);
void armPutU32(std::span<BYTE> packet, size_t offset, uint32_t value);

// Zeroes the packet and writes its head: magic, group, length and, in the
// sub-command form, the sub-command. The checksum is left to the sender.
void initArmPacket(std::span<BYTE> packet, uint16_t group, uint16_t length, uint16_t sub);
void initArmShortPacket(std::span<BYTE> packet, uint16_t group, uint16_t length);
