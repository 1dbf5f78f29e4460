/*
 * Answers questions about job-file commands from one constant table. A lookup reduces the first
 * byte to its opcode and uses it as an index into a 256-slot array of pointers to table rows. The
 * space a command takes is armCommandLength plus armCommandTrailingLength, so a new opcode needs a
 * row here and, if variable data follows it, a case in the latter.
 */
#include "orvex/armctl/arm_job_commands.h"

#include <array>

namespace {

using K = CKArmSumKind;

// Columns are opcode, name, fixed length, kind of sum and whether it is written. An opcode below
// 0x80 must have a zero low nibble, or the lookup, which masks that nibble, could not find it.
constexpr CKArmCommandInfo kCommands[] = {
    {KMCMD_ENGRAVE_LINE_ENERGY_WORD, "KMCMD_ENGRAVE_LINE_ENERGY_WORD", 5, K::Row, true},
    {KMCMD_ENGRAVE_LINE_WORD, "KMCMD_ENGRAVE_LINE_WORD", 4, K::Row, true},
    {KMCMD_START_CUT, "KMCMD_START_CUT", 9, K::Command, true},
    {KMCMD_SHIFT_AD, "KMCMD_SHIFT_AD", 43, K::Command, true},
    {KMCMD_SHIFT_SCV_AD, "KMCMD_SHIFT_SCV_AD", 49, K::Command, false},
    {KMCMD_SHIFT_A, "KMCMD_SHIFT_A", 31, K::Command, true},
    {KMCMD_SHIFT_SCV_A, "KMCMD_SHIFT_SCV_A", 37, K::Command, false},
    {KMCMD_SHIFT_D, "KMCMD_SHIFT_D", 35, K::Command, true},
    {KMCMD_SHIFT_SCV_D, "KMCMD_SHIFT_SCV_D", 41, K::Command, false},
    {KMCMD_CONSTANT, "KMCMD_CONSTANT", 23, K::Command, true},
    {KMCMD_CAN_PAUSE_FLAG, "KMCMD_CAN_PAUSE_FLAG", 4, K::Command, false},
    {KMCMD_START_ENGRAVE, "KMCMD_START_ENGRAVE", 9, K::Command, true},
    {KMCMD_ENGRAVE_ROW_START, "KMCMD_ENGRAVE_ROW_START", 39, K::Command, true},
    {KMCMD_ENGRAVE_LINE_ENERGY_BYTE, "KMCMD_ENGRAVE_LINE_ENERGY_BYTE", 4, K::Row, true},
    {KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD, "KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD", 4, K::Row, true},
    {KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA, "KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA", 6, K::Row, true},
    {KMCMD_ENGRAVE_LINE_BYTE, "KMCMD_ENGRAVE_LINE_BYTE", 3, K::Row, true},
    {KMCMD_ENGRAVE_LINE_HALFWORD, "KMCMD_ENGRAVE_LINE_HALFWORD", 4, K::Row, true},
    {KMCMD_ENGRAVE_LINE_HALFWORD_DELTA, "KMCMD_ENGRAVE_LINE_HALFWORD_DELTA", 4, K::Row, true},
    {KMCMD_ENGRAVE_ROW_END, "KMCMD_ENGRAVE_ROW_END", 4, K::None, true},
    {KMCMD_ENGRAVE_LINE_ZPARA, "KMCMD_ENGRAVE_LINE_ZPARA", 8, K::None, true},
    {KMCMD_LASER_PARA, "KMCMD_LASER_PARA", 13, K::Command, true},
    {KMCMD_LASER_ENERGY, "KMCMD_LASER_ENERGY", 3, K::Command, true},
    {KMCMD_FILE_START, "KMCMD_FILE_START", 73, K::Command, true},
    {KMCMD_FILE_END, "KMCMD_FILE_END", 9, K::Command, true},
    {KMCMD_BLOCK_START, "KMCMD_BLOCK_START", 73, K::Command, false},
    {KMCMD_BLOCK_END, "KMCMD_BLOCK_END", 9, K::Command, false},
    {KMCMD_BLOCK_PARA, "KMCMD_BLOCK_PARA", 21, K::Command, true},
    {KMCMD_PREVIEW_START, "KMCMD_PREVIEW_START", 3, K::Command, true},
    {KMCMD_PREVIEW_END, "KMCMD_PREVIEW_END", 5, K::Command, true},
    {KMCMD_GRAPH_CHARACTER, "KMCMD_GRAPH_CHARACTER", 4, K::Command, true},
    {KMCMD_ADJUST_HEAD, "KMCMD_ADJUST_HEAD", 9, K::Command, true},
    {KMCMD_BAMBOO_TEST_START, "KMCMD_BAMBOO_TEST_START", 73, K::Command, true},
    {KMCMD_BAMBOO_TEST_END, "KMCMD_BAMBOO_TEST_END", 9, K::Command, true},
    {KMCMD_BAMBOO_TEST_ALL_END, "KMCMD_BAMBOO_TEST_ALL_END", 9, K::Command, true},
    {KMCMD_AD_TIME_BASE, "KMCMD_AD_TIME_BASE", 7, K::Command, true},
    {KMCMD_DELAY, "KMCMD_DELAY", 13, K::Command, false},
    {KMCMD_BAMBOO_TEST_FOCUS, "KMCMD_BAMBOO_TEST_FOCUS", 9, K::Command, true},
    {KMCMD_CLOSE_CURVE_NO, "KMCMD_CLOSE_CURVE_NO", 9, K::Command, true},
    {KMCMD_ENERGY_TABLE, "KMCMD_ENERGY_TABLE", 29, K::Command, true},
    {KMCMD_DEVICE_PARA, "KMCMD_DEVICE_PARA", 13, K::Command, true},
    {KMCMD_CENTER_POINT, "KMCMD_CENTER_POINT", 3, K::Command, true},
    {KMCMD_LASER_OFF_LINE, "KMCMD_LASER_OFF_LINE", 9, K::Command, false},
};
static_assert(std::size(kCommands) == 43, "the command set has 43 opcodes");

// Entry index by opcode, built once.
const std::array<const CKArmCommandInfo*, 256>& byOpcode()
{
    // Value initialisation leaves slots without a command null. With 256 slots each BYTE is a
    // valid index, so lookups need no range check.
    static const std::array<const CKArmCommandInfo*, 256> table = [] {
        std::array<const CKArmCommandInfo*, 256> t{};
        for (const CKArmCommandInfo& c : kCommands)
            t[c.opcode] = &c;
        return t;
    }();
    return table;
}

} // namespace

// For example 0x13 is masked to 0x10 and finds the 5-byte word line, while 0x8F is taken whole and
// finds nothing, giving null.
const CKArmCommandInfo* armCommandInfo(BYTE first) { return byOpcode()[armOpcodeOf(first)]; }

// A reader must stop on 0, since advancing by it would leave the position unchanged.
int armCommandLength(BYTE first)
{
    const CKArmCommandInfo* c = armCommandInfo(first);
    return c != nullptr ? c->length : 0;
}

// The caller must already hold the fixed part, as bytes 1 and 2 may be read. The first byte is
// compared unmasked, which works because the opcodes listed are all 0x80 or above.
int armCommandTrailingLength(const BYTE* fixed)
{
    switch (fixed[0]) {
    case KMCMD_ENGRAVE_LINE_ENERGY_BYTE:
    case KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA:
        // Two bytes per counted run: a count of 5 means 10 further bytes, against 5 in the next
        // group.
        return 2 * fixed[1];
    case KMCMD_ENGRAVE_LINE_BYTE:
    case KMCMD_ENGRAVE_LINE_HALFWORD_DELTA:
        return fixed[1];
    // The product is computed as int, so it does not wrap at 256: 120 x 60 is 7200 bits, or 900
    // bytes.
    case KMCMD_GRAPH_CHARACTER:
        // The thumbnail's size as the command states it (120 x 60 as written).
        return fixed[1] * fixed[2] / 8;
    default:
        return 0;
    }
}

// A reader has to take the 2-byte file sum after these before it looks for another command.
bool armIsEndCommand(BYTE opcode)
{
    return opcode == KMCMD_FILE_END || opcode == KMCMD_BLOCK_END || opcode == KMCMD_BAMBOO_TEST_END ||
           opcode == KMCMD_BAMBOO_TEST_ALL_END;
}

// The rows have static storage, so the pointer stays valid for the whole run and must not be
// freed.
const CKArmCommandInfo* armCommandTable(int& count)
{
    count = static_cast<int>(std::size(kCommands));
    return kCommands;
}

// The sum wraps at 256: 0xFF + 0x02 gives 0x01. To check a command of kind Command, leave out its
// last byte: KMCMD_START_CUT has 9 bytes, so sum the first 8 and compare with byte 8.
BYTE armByteSum(const BYTE* bytes, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length; ++i)
        sum += bytes[i];
    return static_cast<BYTE>(sum);
}
