/*
 * The bytes of a job file are decoded here one command at a time and turned into text lines, while
 * several sums are checked along the way. run() resets the result flags and hands over to the base
 * class; parse() reads the header, then calls readCommand() until it answers an end command or 0,
 * and finally compares the file sum. readCommand() fetches the fixed part of a command and either
 * prints it or passes it to readMotion(), readRow(), readLine() or readRowEnd(). These share
 * m_buffer, the head position, the pulse totals and the row counters, so commands must be handled
 * in file order: a row start resets what its lines add up and its row end compares.
 */
#include "orvex/armctl/arm_job_file_reader.h"

#include "orvex/armctl/arm_job_commands.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "shapecore/model/exception.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Multi-byte command fields are stored low byte first, so the bytes 34 12 give 0x1234. Assembling
// them by shifts works at odd offsets and on a host of either byte order.
uint16_t u16(const BYTE* b, int at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
int16_t s16(const BYTE* b, int at) { return static_cast<int16_t>(u16(b, at)); }
// Each byte is widened to unsigned before its shift, since shifting a promoted int by 24 could run
// into the sign bit.
uint32_t u32(const BYTE* b, int at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
int32_t s32(const BYTE* b, int at) { return static_cast<int32_t>(u32(b, at)); }
float f32(const BYTE* b, int at)
{
    const uint32_t bits = u32(b, at);
    float f;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules that a
    // pointer cast would violate.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
int asInt(uint32_t v) { return static_cast<int>(v); }

// trunc(x + 0.5) as the dump rounds, kept inside int.
int roundHalfUp(double x)
{
    // This test must come first: a NaN fails both range comparisons below and would reach the
    // cast, which is undefined for it.
    if (!std::isfinite(x))
        return 0;
    const double t = std::trunc(x + 0.5);
    // Casting a double outside the int range is undefined, so large values stick at the limits.
    // With a raw value near 2^32 and a small divisor this is reachable.
    if (t >= 2147483647.0)
        return 2147483647;
    if (t <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(t);
}

// These commands end the loop in parse(), which then takes the next two bytes as the file sum. An
// end of block counts as an end just like an end of file.
bool isEndCommand(int opcode)
{
    return opcode == KMCMD_FILE_END || opcode == KMCMD_BLOCK_END || opcode == KMCMD_BAMBOO_TEST_END ||
           opcode == KMCMD_BAMBOO_TEST_ALL_END;
}

// In these forms an energy byte accompanies the pulses, so readLine() reckons two bytes instead of
// one for each further run.
bool isEnergyLine(BYTE opcode)
{
    return opcode == KMCMD_ENGRAVE_LINE_ENERGY_BYTE || opcode == KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD ||
           opcode == KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA || opcode == KMCMD_ENGRAVE_LINE_ENERGY_WORD;
}

} // namespace

// Builds each factor from the one before, so the order fv, fa, fj matters. With the standard
// clock, fv = 4294967295 * 50 / 1e9 = 214.748, fa = 214.748 * 50 * 65535 / 1e9 = 0.70368 and fj is
// about 0.0023.
CKArmUnitFactors CKArmUnitFactors::fromClock(int clockNs, int speedCounterRange, int accelTimerRange, int accelRepeat)
{
    CKArmUnitFactors f;
    const double c = clockNs;
    // ldexp works in double, so a range of 32 bits gives exactly 4294967295, where an int shift by
    // 32 would be undefined.
    const double range = std::ldexp(1.0, speedCounterRange) - 1.0;
    const double timer = std::ldexp(1.0, accelTimerRange) - 1.0;
    f.fv = range * c / 1e9;
    f.fa = f.fv * c * timer * accelRepeat / 1e9;
    f.fj = f.fa * c * timer * accelRepeat / 1e9;
    return f;
}

// The axes and unit factors are copied into the reader, so later changes to the caller's
// structures do not affect a dump.
CKArmJobFileReader::CKArmJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath,
                                       const CKArmDumpAxes& axes, const CKArmUnitFactors& units)
    : CKJobFileReader(inputPath, outputPath), m_axes(axes), m_units(units)
{
}

// Adds no state: the JOV behaviour comes from isJov() and flagText(), which the shared parsing
// code calls.
CKArmJOVJobFileReader::CKArmJOVJobFileReader(const wchar_t* inputPath, const wchar_t* outputPath,
                                             const CKArmDumpAxes& axes, const CKArmUnitFactors& units)
    : CKArmJobFileReader(inputPath, outputPath, axes, units)
{
}

// Accepts the raw first byte of a command as well as a bare opcode, because armOpcodeOf() is
// applied before printing. That matters for the word forms of engraving lines, whose first byte
// also carries pulse bits. A code without table entry still gets a name, so messages about unknown
// commands can use it.
CString CKArmJobFileReader::getOpcodeName(BYTE opcode)
{
    const CKArmCommandInfo* info = armCommandInfo(opcode);
    CString name;
    name.Format(L"%XH_%S", armOpcodeOf(opcode), info != nullptr ? info->name : "INVALID");
    return name;
}

// Dividing by fv gives pulses per second, dividing by ppm gives mm/s, and 60 makes it mm/min. With
// the standard factors and 6400/72 pulses per mm, raw 1000000 gives 1000000 / 19088.74 * 60 =
// 3143. A zero factor or an axis without motor answers 0 instead of dividing by zero.
int CKArmJobFileReader::speedOf(uint32_t raw, double ppm) const
{
    if (ppm == 0 || m_units.fv == 0)
        return 0;
    return roundHalfUp(raw / (m_units.fv * ppm) * 60.0);
}

// Same scheme as speedOf() with fa, but without the factor 60, since accelerations are shown per
// second squared.
int CKArmJobFileReader::accelOf(uint32_t raw, double ppm) const
{
    if (ppm == 0 || m_units.fa == 0)
        return 0;
    return roundHalfUp(raw / (m_units.fa * ppm));
}

int CKArmJobFileReader::jerkOf(uint32_t raw, double ppm) const
{
    if (ppm == 0 || m_units.fj == 0)
        return 0;
    return roundHalfUp(raw / (m_units.fj * ppm));
}

// The axis bits mean "unused", so a clear bit prints the axis as used. A flag word of 0 therefore
// gives "L=Off, R=Off, XUsed, YUsed, UUsed, ZUsed, IO=0X00000000".
CString CKArmJobFileReader::flagText(uint32_t flags) const
{
    CString text;
    text.Format(L"%s, %s%s%s%s%s, IO=0X%08X", (flags & ARM_FLAG_LEFT_LASER) ? L"L=On" : L"L=Off",
                (flags & ARM_FLAG_RIGHT_LASER) ? L"R=On" : L"R=Off", (flags & ARM_FLAG_X_UNUSED) ? L"" : L", XUsed",
                (flags & ARM_FLAG_Y_UNUSED) ? L"" : L", YUsed", (flags & ARM_FLAG_U_UNUSED) ? L"" : L", UUsed",
                (flags & ARM_FLAG_Z_UNUSED) ? L"" : L", ZUsed", flags);
    return text;
}

// The JOV text differs in more than spacing: Z comes before U, an idle right laser reads "R=off"
// in small letters, and the hexadecimal digits are small too. Anything that compares dumps depends
// on these details.
CString CKArmJOVJobFileReader::flagText(uint32_t flags) const
{
    CString text;
    text.Format(L"%s%s%s%s%s%s, IO=0X%08x", (flags & ARM_FLAG_LEFT_LASER) ? L"L=On" : L"L=Off",
                (flags & ARM_FLAG_RIGHT_LASER) ? L",R=On" : L",R=off", (flags & ARM_FLAG_X_UNUSED) ? L"" : L",XUsed",
                (flags & ARM_FLAG_Y_UNUSED) ? L"" : L",YUsed", (flags & ARM_FLAG_Z_UNUSED) ? L"" : L",ZUsed",
                (flags & ARM_FLAG_U_UNUSED) ? L"" : L",UUsed", flags);
    return text;
}

void CKArmJobFileReader::message(const char* text)
{
    // Message boxes show at most 63 characters of the reader's text.
    CString shown = CString::FromNarrow(std::string_view(text, strnlen(text, 63)));
    AfxMessageBox(shown, MB_OK);
}

// The format is a narrow string with one %s for the command name. The finished text is turned back
// to narrow because message() takes and shortens narrow text, so a long command name can push the
// end of the sentence out of the box.
void CKArmJobFileReader::messageFor(const char* format, BYTE opcode)
{
    const CString name = getOpcodeName(opcode);
    CString text;
    text.Format(CString::FromNarrow(format), name);
    const std::string narrow = platform::toNarrow(std::wstring_view(text.GetString(), text.GetLength()));
    message(narrow.c_str());
}

// A length of 0 or less is a success without reading, which covers commands that consist of their
// opcode byte alone.
bool CKArmJobFileReader::readRest(BYTE* buffer, int length, BYTE opcode)
{
    if (length <= 0 || read(buffer, length))
        return true;
    messageFor("Failed in reading cmd, cmd=(%s).\n", opcode);
    return false;
}

// The last byte of a command holds the sum of all bytes before it, opcode included. The length
// must be at least 1, which readCommand() ensures by refusing commands of length 0. Engraving
// lines do not come through here; their bytes are covered by the row sum.
bool CKArmJobFileReader::checkSum(const BYTE* buffer, int length, BYTE opcode)
{
    if (armByteSum(buffer, length - 1) == buffer[length - 1])
        return true;
    messageFor("Incorrect checksum, cmd=(%s).\n", opcode);
    return false;
}

// Turns a raw power into percent by the settings of the last KMCMD_LASER_PARA. For laser type 1
// the value is first divided by the energy step: raw 1000 with step 4 gives 1000 / 4 / 2.5 = 100.
// For other types 255 is full power, and so it is for moves that come before any laser parameters.
double CKArmJobFileReader::lightOutPercent(uint32_t raw) const
{
    if (m_iLaserType == 1)
        return m_fEnergyStep != 0 ? raw / static_cast<double>(m_fEnergyStep) / 2.5 : 0.0;
    return raw / 2.55;
}

bool CKArmJobFileReader::run()
{
    // Both flags are cleared before the base class runs, so a run that fails early cannot leave
    // the result of an earlier one behind.
    m_bSound = false;
    m_bFileSumChecked = false;
    const bool ok = CKJobFileReader::run();
    if (!ok)
        return false;
    // A file whose stored sum disagrees with its bytes is damaged.
    return !(m_bFileSumChecked && static_cast<int>(m_nCalculatedSum & 0xFFFF) != m_iReadSum);
}

// Resets the per-file state, dumps all commands, then compares the file sum and writes the two
// closing lines. These lines are written even when a command stopped the loop, so the dump then
// shows where the reading stood. Row counters are not reset here but by readRow().
void CKArmJobFileReader::parse()
{
    // JOV dumps count positions from the origin and ignore the configured start of the head.
    m_ptHead = isJov() ? CKPoint(0, 0) : m_axes.start;
    m_nByteSum = 0;
    m_nTotalX = m_nTotalY = m_nTotalZ = m_nTotalU = 0;
    m_iRow = 0;
    m_iLaserType = 0;
    m_bLaserByte1 = false;
    m_fEnergyStep = 0;
    m_bSound = false;
    // -1 means that no stored sum has been read; a real one lies between 0 and 65535.
    m_iReadSum = -1;
    if (m_pInputFile == nullptr) {
        CString text = L"Cannot open ";
        text += m_pInputPath;
        throw CKException(text);
    }
    // The header block counts into the file sum like every other byte.
    bool commandsSound = read(m_buffer, ARM_JOB_HEADER_SIZE);
    int last = 0;
    for (;;) {
        last = readCommand();
        if (last == 0 || isEndCommand(last))
            break;
    }
    if (last == 0)
        commandsSound = false;
    // The sum must be taken before the next read, which would add the two stored sum bytes to it.
    m_nCalculatedSum = m_nByteSum;
    BYTE sum[2];
    if (!read(sum, 2)) {
        message("Failed in reading last checksum.\n");
        commandsSound = false;
    } else {
        // Unlike the command fields, the file sum is stored high byte first: the bytes 12 34 give
        // 0x1234, or 4660.
        m_iReadSum = (sum[0] << 8) | sum[1];
    }
    // Only the low 16 bits of the running sum are stored in the file, so only these are compared.
    const int calculated = static_cast<int>(m_nCalculatedSum & 0xFFFF);
    CString line;
    line.Format(L"***Calculated checksum is %d(%x), Read checksum=%d(%x)\n", calculated, calculated, m_iReadSum,
                m_iReadSum);
    writeLine(line);
    if (isJov())
        line.Format(L"***Total pulse count: x=%d, y=%d\n", asInt(m_nTotalX), asInt(m_nTotalY));
    else
        line.Format(L"***Total pulse count: x=%d, y=%d, z=%d, u=%d\n", asInt(m_nTotalX), asInt(m_nTotalY),
                    asInt(m_nTotalZ), asInt(m_nTotalU));
    writeLine(line);
    // The stored sum means something only behind the end command.
    m_bFileSumChecked = commandsSound && m_iReadSum >= 0;
    const bool sumRight = m_iReadSum >= 0 && calculated == m_iReadSum;
    if (m_bFileSumChecked && !sumRight)
        message("Incorrect file checksum.\n");
    // Stricter than the result of run(): a file that breaks off in a command is not sound, yet
    // run() does not fail for it on account of the sum.
    m_bSound = commandsSound && sumRight;
}

// The first byte alone decides the length, so it is read first and the rest follows behind it in
// m_buffer. An unknown length or a short read answers 0 and ends the parse, as the start of the
// next command could no longer be found.
int CKArmJobFileReader::readCommand()
{
    BYTE* b = m_buffer;
    if (!read(b, 1)) {
        message("Failed in reading cmd.\n");
        return 0;
    }
    const BYTE opcode = armOpcodeOf(b[0]);
    const int length = armCommandLength(b[0]);
    if (length == 0) {
        messageFor("Unknown command size, cmd=(%s).\n", b[0]);
        return 0;
    }
    if (!readRest(b + 1, length - 1, b[0]))
        return 0;
    const CString name = getOpcodeName(b[0]);
    CString line;
    // Commands in this first switch return by themselves: they are handled by the helpers, or they
    // write their line before their sum is checked, so that a damaged one still appears in the
    // dump.
    switch (opcode) {
    case KMCMD_SHIFT_AD:
    case KMCMD_SHIFT_A:
    case KMCMD_SHIFT_D:
    case KMCMD_CONSTANT:
    case KMCMD_SHIFT_SCV_AD:
    case KMCMD_SHIFT_SCV_A:
    case KMCMD_SHIFT_SCV_D:
        return readMotion(b, opcode);
    case KMCMD_ENGRAVE_ROW_START:
        return readRow(b, opcode);
    case KMCMD_ENGRAVE_ROW_END:
        return readRowEnd(b, opcode);
    case KMCMD_ENGRAVE_LINE_ENERGY_WORD:
    case KMCMD_ENGRAVE_LINE_WORD:
    case KMCMD_ENGRAVE_LINE_ENERGY_BYTE:
    case KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD:
    case KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA:
    case KMCMD_ENGRAVE_LINE_BYTE:
    case KMCMD_ENGRAVE_LINE_HALFWORD:
    case KMCMD_ENGRAVE_LINE_HALFWORD_DELTA:
        return readLine(b, opcode);
    case KMCMD_ENGRAVE_LINE_ZPARA:
        // The 16-bit value is sign-extended before the unsigned addition: -3 becomes 0xFFFFFFFD,
        // and the wrapping sum goes down by 3.
        m_nTotalZ += static_cast<uint32_t>(static_cast<int32_t>(s16(b, 2)));
        line.Format(L"\t  %s: Z=%d, P=%d\n", name, s16(b, 2), asInt(u32(b, 4)));
        writeLine(line);
        return opcode;
    case KMCMD_CAN_PAUSE_FLAG:
        line.Format(L"  %s:\n", name);
        writeLine(line);
        return checkSum(b, length, b[0]) ? opcode : 0;
    case KMCMD_START_ENGRAVE:
    case KMCMD_BLOCK_START:
    case KMCMD_BLOCK_END:
    case KMCMD_DELAY:
        // Row numbers in the dump start again at 0 after each of these commands.
        m_iRow = 0;
        [[fallthrough]];
    case KMCMD_LASER_OFF_LINE:
    case KMCMD_PREVIEW_START:
    case KMCMD_PREVIEW_END:
    case KMCMD_CENTER_POINT:
        line.Format(L"  %s\n", name);
        writeLine(line);
        return checkSum(b, length, b[0]) ? opcode : 0;
    default:
        break;
    }

    // From here on the sum is checked before any field is used, so a damaged command leaves no
    // line and cannot change the laser settings.
    if (!checkSum(b, length, b[0]))
        return 0;
    switch (opcode) {
    case KMCMD_START_CUT:
    case KMCMD_FILE_END:
    case KMCMD_BAMBOO_TEST_END:
    case KMCMD_BAMBOO_TEST_ALL_END:
        line.Format(L"  %s: %s\n", name, flagText(u32(b, 4)));
        break;
    case KMCMD_AD_TIME_BASE:
        line.Format(L"  %s: Period=%d, Counter=%d\n", name, u16(b, 2), u16(b, 4));
        break;
    case KMCMD_LASER_ENERGY: {
        // Full power is 250 or 255 depending on the laser: a byte of 128 shows as 51 with the
        // divisor 2.5 and as 50 with 2.55.
        const double divisor = (m_iLaserType == 1 || m_bLaserByte1) ? 2.5 : 2.55;
        line.Format(L"  %s: ucEnergy=%d(%d)\n", name, b[1], roundHalfUp(b[1] / divisor));
        break;
    }
    case KMCMD_FILE_START:
    case KMCMD_BAMBOO_TEST_START: {
        // The job name in the OEM code page, ended by a zero byte or by the
        // end of its 20 bytes.
        const char* raw = reinterpret_cast<const char*>(b + 16);
        const CString fileName = CString::FromNarrow(std::string_view(raw, strnlen(raw, 20)));
        line.Format(L"  %s: FileSize=%d, LineNum=%d, ElementNo=%d, FileName=%s, CutEnergy=%.1f, "
                    L"EngraveEnergy=%.1f, CutSpeed=%d, EngraveSpeed=%d\n",
                    name, asInt(u32(b, 4)), asInt(u32(b, 8)), asInt(u32(b, 12)), fileName,
                    static_cast<double>(f32(b, 36)), static_cast<double>(f32(b, 40)), s32(b, 44), s32(b, 48));
        break;
    }
    case KMCMD_BLOCK_PARA:
        if (isJov())
            line.Format(L"  %s: BlockType=%d, Energy=%.1f, Speed=%d\n", name, b[1], static_cast<double>(f32(b, 4)),
                        s32(b, 8));
        else
            line.Format(L"  %s: BlockType=%d, Energy=%.1f, Speed=%d, MaxSpeed=%d, MinSpeed=%d\n", name, b[1],
                        static_cast<double>(f32(b, 4)), s32(b, 8), s32(b, 12), s32(b, 16));
        break;
    case KMCMD_LASER_PARA:
        // These three values stay in force for the commands that follow: KMCMD_LASER_ENERGY takes
        // its divisor from them and lightOutPercent() its scale.
        m_iLaserType = u16(b, 6);
        m_bLaserByte1 = b[1] != 0;
        m_fEnergyStep = f32(b, 8);
        line.Format(L"  %s: LaserType=%d, Freq=%d, EnergyStep=%.1f ,PreEnergy=%d\n", name, m_iLaserType, u16(b, 2),
                    static_cast<double>(m_fEnergyStep), u16(b, 4));
        break;
    case KMCMD_ADJUST_HEAD: {
        // Any value other than 1 and 0x11 is shown as the left head.
        const wchar_t* head = b[1] == 1 ? L"Right" : b[1] == 0x11 ? L"Both" : L"Left";
        if (isJov())
            line.Format(L"  %s: HeadType=%s\n", name, head);
        else
            line.Format(L"  %s: HeadType=%s, Dis=%d\n", name, head, s32(b, 4));
        break;
    }
    case KMCMD_GRAPH_CHARACTER: {
        line.Format(L"  %s: X_GRAPH_POINT=%d,  Y_GRAPH_POINT=%d\n", name, b[1], b[2]);
        writeLine(line);
        // The thumbnail is read in pieces into the byte sum: its size comes
        // from the file and may exceed the command buffer.
        int left = b[1] * b[2] / 8;
        BYTE piece[256];
        while (left > 0) {
            const int n = left < static_cast<int>(sizeof piece) ? left : static_cast<int>(sizeof piece);
            if (!read(piece, n)) {
                messageFor("Failed in reading cmd, cmd=(%s).\n", b[0]);
                return 0;
            }
            left -= n;
        }
        // Returns here rather than breaking, because the line is already written and would
        // otherwise appear twice.
        return opcode;
    }
    case KMCMD_BAMBOO_TEST_FOCUS:
        line.Format(L"  %s: FocusTest=%s, DisPulse=%d\n", name, b[1] != 0 ? L"ON" : L"OFF", s32(b, 4));
        break;
    case KMCMD_CLOSE_CURVE_NO:
        line.Format(L"  %s: Index=%d\n", name, s32(b, 4));
        break;
    case KMCMD_ENERGY_TABLE: {
        line.Format(L"  %s: ", name);
        // The first twenty entries are single bytes at offsets 4 to 23; the last one is a 32-bit
        // value behind them.
        for (int i = 0; i < 20; ++i)
            line.AppendFormat(L"Energy%d=%d, ", i, b[4 + i]);
        line.AppendFormat(L"Energy20=%d\n", s32(b, 24));
        break;
    }
    case KMCMD_DEVICE_PARA:
        // The record holds its values in the order x, z, y, u, so the offsets here are not
        // ascending.
        line.Format(L"  %s: xPara=%d, yPara=%d, zPara=%d, uPara=%d\n", name, u16(b, 4), u16(b, 8), u16(b, 6),
                    u16(b, 10));
        break;
    default:
        line.Format(L"  %s\n", name);
        break;
    }
    writeLine(line);
    return opcode;
}

// Handles the seven motion commands. They share the layout up to offset 15 (dA, flags and two
// signed pulse counts) and differ in the speed and acceleration fields after it. The head position
// is advanced before the text is made, so each line shows where the move ends.
int CKArmJobFileReader::readMotion(BYTE* b, BYTE opcode)
{
    const int length = armCommandLength(opcode);
    if (!checkSum(b, length, opcode))
        return 0;
    const CString name = getOpcodeName(opcode);
    const uint32_t flags = u32(b, 4);
    const int32_t first = s32(b, 8);
    const int32_t second = s32(b, 12);
    const int dA = u16(b, 2);
    const bool xUsed = !(flags & ARM_FLAG_X_UNUSED);
    const bool yUsed = !(flags & ARM_FLAG_Y_UNUSED);
    const bool zUsed = !(flags & ARM_FLAG_Z_UNUSED);
    const bool uUsed = !(flags & ARM_FLAG_U_UNUSED);
    // The axis with more pulses supplies the scale for all speeds and accelerations of the line;
    // equal counts go to the first axis. llabs avoids the overflow that abs has for the lowest
    // 32-bit value.
    const bool xMajor = std::llabs(first) >= std::llabs(second);
    double ppm;
    if (isJov())
        ppm = xMajor ? (xUsed ? m_axes.xPpm : m_axes.zPpm) : m_axes.yPpm;
    else
        ppm = xMajor ? m_axes.xPpm : m_axes.yPpm;
    const bool sCurve = opcode == KMCMD_SHIFT_SCV_AD || opcode == KMCMD_SHIFT_SCV_A || opcode == KMCMD_SHIFT_SCV_D;

    // The move in mm and the head position after it.
    double dx = 0, dy = 0;
    // S-curve commands apply both counts to X and Y whatever the flags say. At 6400/72 pulses per
    // mm a count of 6400 moves the head 72 mm.
    if (sCurve) {
        dx = m_axes.xPpm != 0 ? first / m_axes.xPpm : 0;
        dy = m_axes.yPpm != 0 ? second / m_axes.yPpm : 0;
        // Negative counts wrap around in the unsigned totals, which is well defined and acts as a
        // subtraction; asInt() restores the sign when the totals are printed.
        m_nTotalX += static_cast<uint32_t>(first);
        m_nTotalY += static_cast<uint32_t>(second);
    } else if (isJov()) {
        if (xUsed)
            dx = m_axes.xPpm != 0 ? first / m_axes.xPpm : 0;
        if (yUsed)
            dy = m_axes.yPpm != 0 ? second / m_axes.yPpm : 0;
        // In the JOV case the flags govern only the head position. Both counts go into the X and Y
        // totals, the only two that its closing line shows.
        m_nTotalX += static_cast<uint32_t>(first);
        m_nTotalY += static_cast<uint32_t>(second);
    } else {
        // Each count serves one of two axes: the first X or else Z, the second Y or else U. Z and
        // U pulses go into their own totals and leave the plane position alone.
        if (xUsed) {
            dx = m_axes.xPpm != 0 ? first / m_axes.xPpm : 0;
            m_nTotalX += static_cast<uint32_t>(first);
        } else if (zUsed) {
            m_nTotalZ += static_cast<uint32_t>(first);
        }
        if (yUsed) {
            dy = m_axes.yPpm != 0 ? second / m_axes.yPpm : 0;
            m_nTotalY += static_cast<uint32_t>(second);
        } else if (uUsed) {
            m_nTotalU += static_cast<uint32_t>(second);
        }
    }
    m_ptHead.x += dx;
    m_ptHead.y += dy;

    const CString flagsText = flagText(flags);
    // Converts a distance in pulses to whole mm along the major axis: 889 pulses at 6400/72 per mm
    // give 10.
    auto pulses = [&](uint32_t raw) { return ppm != 0 ? roundHalfUp(raw / ppm) : 0; };
    CString line;
    // The tail of an ordinary move: the power, the move in mm (not in the
    // JOV dump) and the position.
    auto tail = [&](uint32_t lightOut, bool joined) {
        CString t;
        if (isJov())
            t.Format(L"LightOut=%.1f, (%.3f,%.3f)\n", lightOutPercent(lightOut), m_ptHead.x, m_ptHead.y);
        else
            t.Format(joined ? L"LightOut=%.1f, D(%.3f,%.3f),(%.3f,%.3f)\n" : L"LightOut=%.1f, D(%.3f,%.3f), (%.3f,%.3f)\n",
                     lightOutPercent(lightOut), dx, dy, m_ptHead.x, m_ptHead.y);
        return t;
    };
    switch (opcode) {
    case KMCMD_SHIFT_AD: {
        // The record stores the start speed before the travel speed, but the line prints V first,
        // so the arguments are not in field order.
        const uint32_t vs = u32(b, 16), v = u32(b, 20), ve = u32(b, 24), a = u32(b, 28), d = u32(b, 32),
                       rdp = u32(b, 36);
        line.Format(L"  %s: %s, P(%d,%d), V=%d(%d), Vs=%d(%d), Ve=%d(%d), Rdp=%d, A=%d(%d), D=%d(%d), dA=%d, ", name,
                    flagsText, first, second, asInt(v), speedOf(v, ppm), asInt(vs), speedOf(vs, ppm), asInt(ve),
                    speedOf(ve, ppm), asInt(rdp), asInt(a), accelOf(a, ppm), asInt(d), accelOf(d, ppm), dA);
        line += tail(u16(b, 40), true);
        break;
    }
    case KMCMD_SHIFT_A: {
        const uint32_t vs = u32(b, 16), v = u32(b, 20), a = u32(b, 24);
        line.Format(L"  %s: %s, P(%d,%d), V=%d(%d), Vs=%d(%d), A=%d(%d), dA=%d, ", name, flagsText, first, second,
                    asInt(v), speedOf(v, ppm), asInt(vs), speedOf(vs, ppm), asInt(a), accelOf(a, ppm), dA);
        line += tail(u16(b, 28), false);
        break;
    }
    case KMCMD_SHIFT_D: {
        const uint32_t v = u32(b, 16), ve = u32(b, 20), a = u32(b, 24), rdp = u32(b, 28);
        line.Format(L"  %s: %s, P(%d,%d), V=%d(%d), Ve=%d(%d), Rdp=%d, A=%d(%d), dA=%d, ", name, flagsText, first,
                    second, asInt(v), speedOf(v, ppm), asInt(ve), speedOf(ve, ppm), asInt(rdp), asInt(a),
                    accelOf(a, ppm), dA);
        line += tail(u16(b, 32), false);
        break;
    }
    case KMCMD_CONSTANT: {
        const uint32_t v = u32(b, 16);
        line.Format(L"  %s: %s, P(%d,%d), V=%d(%d), dA=%d, ", name, flagsText, first, second, asInt(v),
                    speedOf(v, ppm), dA);
        line += tail(u16(b, 20), false);
        break;
    }
    case KMCMD_SHIFT_SCV_AD: {
        // S-curve lines carry no power and show raw speeds in hexadecimal. This combined form also
        // converts AA and the pulse distances, which the two single forms print raw only.
        const uint32_t vs = u32(b, 16), v = u32(b, 20), ve = u32(b, 24), a = u32(b, 28), aa = u32(b, 32),
                       rdp = u32(b, 36), up = u32(b, 40), down = u32(b, 44);
        line.Format(L"  %s: %s, P(%d,%d), V=0x%X(%d), Vs=0x%X(%d), Ve=0x%X(%d), dA=%d, (%.3f,%.3f)\n", name,
                    flagsText, first, second, v, speedOf(v, ppm), vs, speedOf(vs, ppm), ve, speedOf(ve, ppm), dA,
                    m_ptHead.x, m_ptHead.y);
        line.AppendFormat(L"\t\tA=0x%X(%d), AA=0x%X(%d), Rdp=%d(%d), DRup=%d(%d), DRdp=%d(%d)\n", a,
                          accelOf(a, ppm), aa, jerkOf(aa, ppm), asInt(rdp), pulses(rdp), asInt(up), pulses(up),
                          asInt(down), pulses(down));
        break;
    }
    case KMCMD_SHIFT_SCV_A: {
        const uint32_t vs = u32(b, 16), v = u32(b, 20), a = u32(b, 24), aa = u32(b, 28), up = u32(b, 32);
        line.Format(L"  %s: %s, P(%d,%d), V=0x%X(%d), Vs=0x%X(%d), dA=%d, (%.3f,%.3f)\n", name, flagsText, first,
                    second, v, speedOf(v, ppm), vs, speedOf(vs, ppm), dA, m_ptHead.x, m_ptHead.y);
        line.AppendFormat(L"\t\tA=0x%X(%d), AA=0x%X, DRup=%d\n", a, accelOf(a, ppm), aa, asInt(up));
        break;
    }
    default: { // KMCMD_SHIFT_SCV_D
        const uint32_t v = u32(b, 16), ve = u32(b, 20), a = u32(b, 24), aa = u32(b, 28), rdp = u32(b, 32),
                       down = u32(b, 36);
        line.Format(L"  %s: %s, P(%d,%d), V=0x%X(%d), Ve=0x%X(%d), dA=%d, (%.3f,%.3f)\n", name, flagsText, first,
                    second, v, speedOf(v, ppm), ve, speedOf(ve, ppm), dA, m_ptHead.x, m_ptHead.y);
        line.AppendFormat(L"\t\tA=0x%X(%d), AA=0x%X, Rdp=%d, DRdp=%d\n", a, accelOf(a, ppm), aa, asInt(rdp),
                          asInt(down));
        break;
    }
    }
    writeLine(line);
    return opcode;
}

// Opens an engraving row: it clears the counters that readLine() adds to and readRowEnd()
// compares, and moves the head by the whole row at once. The bytes of this command are checked by
// its own sum and stay out of the row sum.
int CKArmJobFileReader::readRow(BYTE* b, BYTE opcode)
{
    if (!checkSum(b, armCommandLength(opcode), opcode))
        return 0;
    const CString name = getOpcodeName(opcode);
    const int32_t px = s32(b, 8), py = s32(b, 12);
    const uint32_t vs = u32(b, 16), v = u32(b, 20), ve = u32(b, 24), rdp = u32(b, 28), a = u32(b, 32);
    // Whole percent in integer arithmetic, rounded down: 128 * 100 / 255 = 50. The laser type
    // plays no part here, unlike in lightOutPercent().
    const int lightOut = u16(b, 36) * 100 / 255;
    m_nRowSum = 0;
    m_nRowPulses = 0;
    // The length in pulses is taken without sign, so rows engraved backwards compare the same way
    // in readRowEnd(). It comes from Y only if X does not move.
    m_nRowLength = static_cast<uint32_t>(px != 0 ? std::llabs(px) : std::llabs(py));
    if (px != 0)
        m_ptHead.x += m_axes.xPpm != 0 ? px / m_axes.xPpm : 0;
    else
        m_ptHead.y += m_axes.yPpm != 0 ? py / m_axes.yPpm : 0;
    const double ppm = std::llabs(px) >= std::llabs(py) ? m_axes.xPpm : m_axes.yPpm;
    CString line;
    if (isJov())
        line.Format(L"  %s: Row=%d, Px=%d, Py=%d, V=%d(%d), Vs=%d(%d), Ve=%d(%d), Rdp=%d, A=%d(%d), LightOut=%d, "
                    L"(%.3f,%.3f)\n",
                    name, m_iRow, px, py, asInt(v), speedOf(v, ppm), asInt(vs), speedOf(vs, ppm), asInt(ve),
                    speedOf(ve, ppm), asInt(rdp), asInt(a), accelOf(a, ppm), lightOut, m_ptHead.x, m_ptHead.y);
    else
        line.Format(L"  %s: %s, Row=%d, Px=%d, Py=%d, V=%d(%d), Vs=%d(%d), Ve=%d(%d), Rdp=%d, A=%d(%d), "
                    L"LightOut=%d, (%.3f,%.3f)\n",
                    name, flagText(u32(b, 4)), m_iRow, px, py, asInt(v), speedOf(v, ppm), asInt(vs), speedOf(vs, ppm),
                    asInt(ve), speedOf(ve, ppm), asInt(rdp), asInt(a), accelOf(a, ppm), lightOut, m_ptHead.x,
                    m_ptHead.y);
    // Counted up after the text is made, so the first row of a block is row 0.
    ++m_iRow;
    writeLine(line);
    return opcode;
}

// Decodes one line of runs, each a pulse count with a mark bit that prints as L. Every run adds
// its pulses to the row's total, and every byte of the command goes into the row sum, as lines
// have no sum of their own.
int CKArmJobFileReader::readLine(BYTE* b, BYTE opcode)
{
    const CString name = getOpcodeName(b[0]);
    const int length = armCommandLength(opcode);
    const bool energy = isEnergyLine(opcode);
    // The further runs: n of them, two bytes each in the energy forms.
    int n = 0;
    // Only the byte and delta forms carry a run count in b[1]; the halfword and word forms hold a
    // single run, and there b[1] is an energy or part of the count.
    if (opcode == KMCMD_ENGRAVE_LINE_ENERGY_BYTE || opcode == KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA ||
        opcode == KMCMD_ENGRAVE_LINE_BYTE || opcode == KMCMD_ENGRAVE_LINE_HALFWORD_DELTA)
        n = b[1];
    const int extra = n * (energy ? 2 : 1);
    // The further runs go directly behind the fixed part, so one loop can sum both. A count of 255
    // with two bytes each needs at most 510 bytes of the buffer.
    BYTE* runs = b + length;
    if (extra > 0 && !read(runs, extra)) {
        message(energy ? "Failed in reading bytes in KMCmdEngraveLineEnergyByte.\n"
                       : "Failed in reading bytes in KMCmdEngraveLineByte.\n");
        return 0;
    }
    for (int i = 0; i < length + extra; ++i)
        m_nRowSum += b[i];

    CString line;
    auto mark = [](bool on, bool byteForm) { return on ? (byteForm ? L"L" : L"L, ") : L""; };
    switch (opcode) {
    case KMCMD_ENGRAVE_LINE_ENERGY_BYTE: {
        // The top bit is the mark and the lower seven are the pulses: 0x85 prints as L with P=5.
        const int p = b[3] & 0x7F;
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sE=%d, P=%d, (%d)--", name, mark(b[3] & 0x80, true), b[2], p, n);
        for (int i = 0; i < n; ++i) {
            const BYTE e = runs[2 * i], lp = runs[2 * i + 1];
            m_nRowPulses += lp & 0x7Fu;
            line.AppendFormat(L",%s(%d,%d)", mark(lp & 0x80, true), e, lp & 0x7F);
        }
        line += L"\n";
        break;
    }
    case KMCMD_ENGRAVE_LINE_BYTE: {
        const int p = b[2] & 0x7F;
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sP=%d, (%d)--", name, mark(b[2] & 0x80, true), p, n);
        for (int i = 0; i < n; ++i) {
            m_nRowPulses += runs[i] & 0x7Fu;
            line.AppendFormat(L",%s%d", mark(runs[i] & 0x80, true), runs[i] & 0x7F);
        }
        line += L"\n";
        break;
    }
    case KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD: {
        const int word = u16(b, 2);
        m_nRowPulses += static_cast<uint32_t>(word & 0x7FFF);
        line.Format(L"\t  %s: %sE=%d, P=%d\n", name, mark(word & 0x8000, false), b[1], word & 0x7FFF);
        break;
    }
    case KMCMD_ENGRAVE_LINE_HALFWORD: {
        const int word = u16(b, 2);
        m_nRowPulses += static_cast<uint32_t>(word & 0x7FFF);
        line.Format(L"\t  %s: %sP=%d\n", name, mark(word & 0x8000, false), word & 0x7FFF);
        break;
    }
    case KMCMD_ENGRAVE_LINE_ENERGY_HALFWORD_DELTA: {
        const int word = u16(b, 4);
        int p = word & 0x7FFF;
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sE=%d, P=%d, (%d)\n", name, mark(word & 0x8000, false), b[2], p, n);
        for (int i = 0; i < n; ++i) {
            const BYTE e = runs[2 * i], d = runs[2 * i + 1];
            // Bit 6 is the sign and the lower six bits are the amount, not two's complement.
            // Starting from 100, the bytes 05 and 45 give 105 and then 100 again.
            p += (d & 0x40) ? -(d & 0x3F) : (d & 0x3F);
            // The full count of the run is added, not the difference, so 100, 105 and 100 make 305
            // pulses.
            m_nRowPulses += static_cast<uint32_t>(p);
            line.AppendFormat(L",%s(%d,%d)", mark(d & 0x80, false), e, p);
        }
        line += L"\n";
        break;
    }
    case KMCMD_ENGRAVE_LINE_HALFWORD_DELTA: {
        const int word = u16(b, 2);
        int p = word & 0x7FFF;
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sP=%d, (%d)\n", name, mark(word & 0x8000, false), p, n);
        for (int i = 0; i < n; ++i) {
            const BYTE d = runs[i];
            p += (d & 0x40) ? -(d & 0x3F) : (d & 0x3F);
            m_nRowPulses += static_cast<uint32_t>(p);
            line.AppendFormat(L",%s%d", mark(d & 0x80, false), p);
        }
        line += L"\n";
        break;
    }
    case KMCMD_ENGRAVE_LINE_ENERGY_WORD: {
        // The count has 27 bits, its top three in the opcode byte and the rest low byte first; bit
        // 3 of the opcode byte is the mark. With a low nibble of 9 and the bytes 10 00 00 the run
        // is marked and has 0x01000010 = 16777232 pulses.
        const int p = ((b[0] & 0x07) << 24) | (b[3] << 16) | (b[2] << 8) | b[1];
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sE=%d, P=%d\n", name, mark(b[0] & 0x08, false), b[4], p);
        break;
    }
    default: { // KMCMD_ENGRAVE_LINE_WORD
        const int p = ((b[0] & 0x07) << 24) | (b[3] << 16) | (b[2] << 8) | b[1];
        m_nRowPulses += static_cast<uint32_t>(p);
        line.Format(L"\t  %s: %sP=%d\n", name, mark(b[0] & 0x08, false), p);
        break;
    }
    }
    writeLine(line);
    return opcode;
}

// Closes a row by comparing the stored 16-bit sum with the bytes of its lines. On a mismatch the
// line still goes into the dump with both sums, but the answer 0 ends the parse.
int CKArmJobFileReader::readRowEnd(BYTE* b, BYTE opcode)
{
    const CString name = getOpcodeName(opcode);
    // The first two bytes of the row end belong to the row sum; the next two hold the sum itself
    // and must stay out.
    m_nRowSum += b[0];
    m_nRowSum += b[1];
    const unsigned stored = u16(b, 2);
    const unsigned actual = m_nRowSum & 0xFFFF;
    // A row whose runs have more pulses than its length is only marked in the text and does not
    // stop the reading. A shorter one is accepted, and JOV rows are not compared.
    const bool errorRow = !isJov() && m_nRowLength < m_nRowPulses;
    CString line;
    if (stored == actual) {
        line.Format(L"  %s: Chksum=%XH, Pulse=%d%s\n", name, stored, asInt(m_nRowPulses),
                    errorRow ? L", ErrorRow" : L"");
        writeLine(line);
        return opcode;
    }
    messageFor("Incorrect engrave row end checksum, cmd=(%s).\n", opcode);
    line.Format(L"  %s: Chksum=%XH(Actual=%XH), Pulse=%d%s\n", name, stored, actual, asInt(m_nRowPulses),
                errorRow ? L", ErrorRow" : L"");
    writeLine(line);
    return 0;
}
