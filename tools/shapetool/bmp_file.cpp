/*
 * Loads an uncompressed BMP of 1, 4, 8 or 24 bits per pixel and keeps it twice: as the raw file
 * bytes and as a DIB with a 40-byte header and bottom-up rows. The writer puts the DIB's rows back
 * into a copy of the raw bytes, so it needs a BmpFile that a successful read has filled. Both
 * directions find rows through the same mapping, which undoes the flip on writing. Both return an
 * empty string on success and a reason otherwise.
 */
#include "tools/shapetool/bmp_file.h"

#include "platform/atomic_file.h"
#include "platform/file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Little-endian, whatever the host's byte order. The caller must make sure that four bytes exist
// at the offset.
uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8
        | static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Where row r of the DIB (bottom-up) lies in the file.
uint64_t fileRow(const BmpFile& bmp, uint64_t r)
{
    // In a top-down file of 3 rows, DIB row 0 is the last one stored, file row 2.
    const uint64_t rows = static_cast<uint64_t>(bmp.height);
    return bmp.rowsOffset + (bmp.topDown ? rows - 1 - r : r) * bmp.stride;
}

} // namespace

std::string readBmpFile(const char* path, BmpFile& bmp)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return "cannot open";
    std::vector<uint8_t> file;
    uint8_t buf[65536];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        file.insert(file.end(), buf, buf + got);
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError)
        return "cannot read";
    // The 54 bytes of the two headers cover every fixed offset read below.
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M')
        return "not a BMP file";
    const uint32_t offBits = u32(file, 10), headerSize = u32(file, 14);
    if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > file.size())
        return "unsupported info header";
    const int32_t w = static_cast<int32_t>(u32(file, 18)), h = static_cast<int32_t>(u32(file, 22));
    const uint32_t bits = static_cast<uint32_t>(file[28]) | static_cast<uint32_t>(file[29]) << 8;
    const uint32_t compression = u32(file, 30), used = u32(file, 46);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return "unsupported depth " + std::to_string(bits) + " bits per pixel";
    if (compression != 0)
        return "compressed images are not supported";
    // A negative height marks a top-down file; INT32_MIN has no positive 32-bit counterpart.
    if (w <= 0 || h == 0 || h == INT32_MIN)
        return "bad image size";
    const uint64_t rows = static_cast<uint64_t>(h < 0 ? -static_cast<int64_t>(h) : h);
    // A count of zero means a full palette, 256 entries at 8 bits, and none at 24.
    const uint64_t entries = used != 0 ? used : (bits < 24 ? (1u << bits) : 0);
    if (bits < 24 && entries > (1u << bits))
        return "bad palette size";
    // Rounds up to whole 4-byte units: 10 pixels of 24 bits need 30 bytes, and (240 + 31) >> 3 =
    // 33 is masked to 32.
    const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) >> 3) & ~uint64_t{3};
    const uint64_t pixels = stride * rows;
    if (pixels > (uint64_t{1} << 32))
        return "image too large";
    // The palette must end before the pixels start, and the pixels must end within the file.
    if (14 + static_cast<uint64_t>(headerSize) + 4 * entries > offBits || offBits + pixels > file.size())
        return "truncated file";
    // Nothing in bmp changes until all checks have passed; fileRow needs these fields for the copy
    // below.
    bmp.width = w;
    bmp.height = static_cast<int>(rows);
    bmp.bits = static_cast<int>(bits);
    bmp.topDown = h < 0;
    bmp.rowsOffset = offBits;
    bmp.stride = stride;
    bmp.paletteEntries = entries;
    bmp.dib.assign(40 + 4 * entries + pixels, 0);
    std::memcpy(bmp.dib.data(), file.data() + 14, 40);
    // The copied header is adjusted to the new layout: 40 bytes long, positive height, explicit
    // palette count. Extra fields of a longer header are left out.
    put32(bmp.dib, 0, 40);
    put32(bmp.dib, 8, static_cast<uint32_t>(rows));
    put32(bmp.dib, 32, static_cast<uint32_t>(entries));
    std::memcpy(bmp.dib.data() + 40, file.data() + 14 + headerSize, 4 * entries);
    uint8_t* out = bmp.dib.data() + 40 + 4 * entries;
    for (uint64_t r = 0; r < rows; ++r)
        std::memcpy(out + r * stride, file.data() + fileRow(bmp, r), stride);
    bmp.file = std::move(file);
    return {};
}

std::string writeBmpFile(const char* path, const BmpFile& bmp)
{
    // Headers, palette and any gaps stay as read; only pixel rows are taken from the DIB.
    std::vector<uint8_t> file = bmp.file;
    const uint8_t* rows = bmp.dib.data() + 40 + 4 * bmp.paletteEntries;
    for (uint64_t r = 0; r < static_cast<uint64_t>(bmp.height); ++r)
        std::memcpy(file.data() + fileRow(bmp, r), rows + r * bmp.stride, bmp.stride);
    // Whole or not at all: an earlier picture stays when the write fails.
    if (platform::replaceFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size())))
        return std::string();
    // Saved before the string work below can change it.
    const int error = errno;
    return std::string(error == ENOENT || error == ENOTDIR || error == EACCES ? "cannot create" : "cannot write") +
           ": " + fileErrorReason(error).ToUtf8();
}
