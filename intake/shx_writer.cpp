/*
 * Builds compiled shape fonts as byte strings and reads the shapes of a bigfont back. Each layout
 * starts with a signature line and stores the information record ahead of the shapes, counting it
 * as an entry, so the stored count is one more than the number of shapes. The layouts differ in
 * how a record is found: shapes files list numbers and lengths first, unifonts put both directly
 * before the data, and bigfonts index the data by absolute offset.
 */
#include "intake/shx_writer.h"

namespace {

// Low byte first: 0x1234 becomes 0x34, 0x12. Bits above the lowest 16 are dropped, so shape
// numbers and record lengths must stay below 65536.
void putU16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putU32(std::string& out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// A record's data: the NUL-terminated name, then the shape bytes.
std::string recordData(const ShxShape& shape) { return shape.name + std::string(1, '\0') + shape.bytes; }

// Serves the shapes and bigfont layouts. Four bytes follow the name's terminator, so a name of 3
// characters gives 8 bytes; the unifont record has six there and is built separately.
std::string infoData(const ShxFontInfo& info, uint8_t fourth)
{
    std::string data = info.name;
    data.push_back('\0');
    data.push_back(static_cast<char>(info.above));
    data.push_back(static_cast<char>(info.below));
    data.push_back(static_cast<char>(info.modes));
    data.push_back(static_cast<char>(fourth));
    return data;
}

std::string writeShapes(const char* signature, const ShxFontInfo& info, const std::vector<ShxShape>& shapes)
{
    std::string out = signature;
    out += "\r\n\x1a";
    uint32_t first = 0;
    uint32_t last = 0;
    for (const ShxShape& s : shapes) {
        last = s.number > last ? s.number : last;
    }
    putU16(out, first);
    putU16(out, last);
    putU16(out, static_cast<uint32_t>(shapes.size() + 1));
    const std::string info0 = infoData(info, 0);
    putU16(out, 0);
    putU16(out, static_cast<uint32_t>(info0.size()));
    std::string data = info0;
    for (const ShxShape& s : shapes) {
        const std::string d = recordData(s);
        putU16(out, s.number);
        // No offset is stored, so a record is found by adding up the lengths before it; directory
        // and data must be in the same order.
        putU16(out, static_cast<uint32_t>(d.size()));
        data += d;
    }
    return out + data;
}

std::string writeUnifont(const ShxFontInfo& info, const std::vector<ShxShape>& shapes)
{
    std::string out = "AutoCAD-86 unifont 1.0\r\n\x1a";
    putU32(out, static_cast<uint32_t>(shapes.size() + 1));
    // The length of the information record: name, terminator, six bytes.
    putU16(out, static_cast<uint32_t>(info.name.size() + 1 + 6));
    out += info.name;
    out.push_back('\0');
    out.push_back(static_cast<char>(info.above));
    out.push_back(static_cast<char>(info.below));
    out.push_back(static_cast<char>(info.modes));
    out.append(3, '\0');  // encoding, embedding type (0: allowed), reserved
    for (const ShxShape& s : shapes) {
        const std::string d = recordData(s);
        putU16(out, s.number);
        putU16(out, static_cast<uint32_t>(d.size()));
        out += d;
    }
    return out;
}

std::string writeBigfont(const ShxFontInfo& info, const std::vector<ShxShape>& shapes)
{
    std::string out = "AutoCAD-86 bigfont 1.0\r\n\x1a";
    const uint32_t entries = static_cast<uint32_t>(shapes.size() + 1);
    putU16(out, entries);
    putU16(out, entries);
    putU16(out, 1);  // one escape range: every lead byte
    putU16(out, 0x81);
    putU16(out, 0xFE);
    // The index, then the data it points to.
    const size_t indexSize = 8 * static_cast<size_t>(entries);
    // Offsets count from the start of the file. The signature takes 25 bytes and the five numbers
    // 10, so with one shape (two entries, 16 bytes of index) the information record starts at 51.
    uint32_t offset = static_cast<uint32_t>(out.size() + indexSize);
    std::string data;
    const std::string info0 = infoData(info, 0);
    putU16(out, 0);
    putU16(out, static_cast<uint32_t>(info0.size()));
    putU32(out, offset);
    data += info0;
    offset += static_cast<uint32_t>(info0.size());
    for (const ShxShape& s : shapes) {
        const std::string d = recordData(s);
        putU16(out, s.number);
        putU16(out, static_cast<uint32_t>(d.size()));
        putU32(out, offset);
        data += d;
        offset += static_cast<uint32_t>(d.size());
    }
    return out + data;
}

uint32_t getU16(const std::string& b, size_t at)
{
    // Without the casts, a signed char would turn bytes from 0x80 up into negative values. The
    // caller must make sure that at + 1 is inside the bytes.
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

} // namespace

// Shapes are appended to the caller's vector as they are read, so those before a faulty entry stay
// in it when false is returned.
bool readBigfontShapes(const std::string& bytes, std::vector<ShxShape>& shapes, std::string& error)
{
    if (bytes.rfind("AutoCAD-86 bigfont 1.0", 0) != 0 || bytes.size() < 31) {
        error = "not a bigfont";
        return false;
    }
    // Offset 25: the entry count (twice), then the escape ranges.
    const uint32_t entries = getU16(bytes, 25);
    const uint32_t ranges = getU16(bytes, 29);
    // Each escape range is a pair of 16-bit numbers; with the single range writeBigfont stores,
    // the index begins at 31 + 4 = 35.
    size_t at = 31 + 4 * static_cast<size_t>(ranges);
    for (uint32_t k = 0; k < entries; ++k, at += 8) {
        if (at + 8 > bytes.size()) {
            error = "index cut off";
            return false;
        }
        const uint32_t code = getU16(bytes, at);
        const uint32_t length = getU16(bytes, at + 2);
        const uint32_t offset = getU16(bytes, at + 4) | (getU16(bytes, at + 6) << 16);
        if (k == 0 || code == 0)
            continue;
        if (static_cast<size_t>(offset) + length > bytes.size()) {
            error = "shape " + std::to_string(code) + " cut off";
            return false;
        }
        const std::string data = bytes.substr(offset, length);
        // Only the first zero byte ends the name; the shape bytes may hold more zeros, such as the
        // code 0 that closes them.
        const size_t nul = data.find('\0');
        if (nul == std::string::npos) {
            error = "shape " + std::to_string(code) + " has no name";
            return false;
        }
        shapes.push_back({code, data.substr(0, nul), data.substr(nul + 1)});
    }
    return true;
}

std::string writeShxFont(ShxFormat format, const ShxFontInfo& info, const std::vector<ShxShape>& shapes)
{
    switch (format) {
    case ShxFormat::Unifont:
        return writeUnifont(info, shapes);
    case ShxFormat::Bigfont:
        return writeBigfont(info, shapes);
    case ShxFormat::Shapes10:
        return writeShapes("AutoCAD-86 shapes 1.0", info, shapes);
    case ShxFormat::Shapes11:
    default:
        return writeShapes("AutoCAD-86 shapes 1.1", info, shapes);
    }
}
