// The command set of the ARM controllers' job files: a 512-byte header
// block, fixed-length commands (a few followed by variable data) and a
// big-endian 16-bit file sum. One table gives every opcode's name, length,
// kind of checksum and whether this system writes it; writers and readers
// both take lengths and names from it.
//
// Multi-byte fields inside the header block and the commands are
// little-endian. For the bytes 0x10-0x7F only the high nibble is the opcode
// (the low nibble carries data of the word-sized engraving lines).
#pragma once

#include "platform/types.h"

#include <cstdint>

enum : BYTE {
    KMCMD_ENGRAVE_LINE_ENERGY_WORD = 0x10,
    KMCMD_ENGRAVE_LINE_WORD = 0x20,
    KMCMD_START_CUT = 0x80,
    KMCMD_SHIFT_AD = 0x81,
    KMCMD_SHIFT_SCV_AD = 0x82,
    KMCMD_SHIFT_A = 0x83,
    KMCMD_SHIFT_SCV_A = 0x84,
    KMCMD_SHIFT_D = 0x85,
    KMCMD_SHIFT_SCV_D = 0x86,
    KMCMD_CONSTANT = 0x87,
    KMCMD_CAN_PAUSE_FLAG = 0x89,
    KMCMD_START_ENGRAVE = 0x90,
    KMCMD_ENGRAVE_ROW_START = 0x91,
    KMCMD_ENGRAVE_LINE_ENERGY_BYTE = 0x93,
    KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD = 0x94,
    KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA = 0x95,
    KMCMD_ENGRAVE_LINE_BYTE = 0x96,
    KMCMD_ENGRAVE_LINE_HALFWORD = 0x97,
    KMCMD_ENGRAVE_LINE_HALFWORD_DELTA = 0x98,
    KMCMD_ENGRAVE_ROW_END = 0x9A,
    KMCMD_ENGRAVE_LINE_ZPARA = 0x9B,
    KMCMD_LASER_PARA = 0xA0,
    KMCMD_LASER_ENERGY = 0xA1,
    KMCMD_FILE_START = 0xA2,
    KMCMD_FILE_END = 0xA3,
    KMCMD_BLOCK_START = 0xA4,
    KMCMD_BLOCK_END = 0xA5,
    KMCMD_BLOCK_PARA = 0xA6,
    KMCMD_PREVIEW_START = 0xA7,
    KMCMD_PREVIEW_END = 0xA8,
    KMCMD_GRAPH_CHARACTER = 0xA9,
    KMCMD_ADJUST_HEAD = 0xAB,
    KMCMD_BAMBOO_TEST_START = 0xAC,
    KMCMD_BAMBOO_TEST_END = 0xAD,
    KMCMD_BAMBOO_TEST_ALL_END = 0xAE,
    KMCMD_AD_TIME_BASE = 0xB0,
    KMCMD_DELAY = 0xB1,
    KMCMD_BAMBOO_TEST_FOCUS = 0xB2,
    KMCMD_CLOSE_CURVE_NO = 0xB3,
    KMCMD_ENERGY_TABLE = 0xB4,
    KMCMD_DEVICE_PARA = 0xB5,
    KMCMD_CENTER_POINT = 0xB6,
    KMCMD_LASER_OFF_LINE = 0xB7,
};

// The thumbnail behind KMCMD_GRAPH_CHARACTER: 120 x 60 pixels, one bit each.
inline constexpr int X_GRAPH_POINT = 120;
inline constexpr int Y_GRAPH_POINT = 60;
inline constexpr int ARM_JOB_HEADER_SIZE = 512;

// Bits of the command flag word.
enum : uint32_t {
    ARM_FLAG_OUTPUT0 = 1u << 0,
    ARM_FLAG_OUTPUT1 = 1u << 1,
    ARM_FLAG_BLOWER = 1u << 2,
    ARM_FLAG_OUTPUT4 = 1u << 4,
    ARM_FLAG_X_UNUSED = 1u << 16,
    ARM_FLAG_Y_UNUSED = 1u << 17,
    ARM_FLAG_Z_UNUSED = 1u << 18,
    ARM_FLAG_U_UNUSED = 1u << 19,
    ARM_FLAG_RIGHT_LASER = 1u << 22,
    ARM_FLAG_LEFT_LASER = 1u << 23,
    ARM_FLAG_FOCUS_TEST = 1u << 24,
};

// How a command's bytes are checked: its last byte is the 8-bit sum of the
// others (Command), its bytes go into the row sum (Row), or no sum (None).
enum class CKArmSumKind { Command, Row, None };

struct CKArmCommandInfo {
    BYTE opcode;
    const char* name;
    int length; // the fixed part, opcode and sum byte included
    CKArmSumKind sum;
    bool written; // emitted by this system's compilers, or known to readers only
};

// The opcode of a command's first byte: the high nibble for 0x10-0x7F.
inline BYTE armOpcodeOf(BYTE first) { return first < 0x80 ? static_cast<BYTE>(first & 0xF0) : first; }

// The table entry of the command starting with this byte; null for a byte
// that starts no command.
const CKArmCommandInfo* armCommandInfo(BYTE first);

// The fixed length of the command starting with this byte; 0 when unknown.
int armCommandLength(BYTE first);

// The bytes that follow a command's fixed part, given that fixed part: the
// further runs of the engraving lines that carry a count at byte 1 (one or
// two bytes each) and the thumbnail behind KMCMD_GRAPH_CHARACTER (width x
// height / 8 bytes, from bytes 1 and 2); 0 for every other command.
int armCommandTrailingLength(const BYTE* fixed);

// True for the commands after which a job file's 2-byte file sum follows.
bool armIsEndCommand(BYTE opcode);

// Every entry, in opcode order.
const CKArmCommandInfo* armCommandTable(int& count);

// The 8-bit sum of `length` bytes.
BYTE armByteSum(const BYTE* bytes, int length);
