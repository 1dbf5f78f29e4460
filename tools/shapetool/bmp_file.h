// BMP files for the shapetool commands, read strictly: 1, 4, 8 or 24 bits
// per pixel, uncompressed, an info header of 40 bytes or more, rows
// bottom-up or top-down. The library gets a packed DIB with a 40-byte
// header and the rows bottom-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BmpFile {
    std::vector<uint8_t> file; // the file as read
    std::vector<uint8_t> dib;  // 40-byte header, palette, rows bottom-up
    int width = 0;
    int height = 0;            // rows (positive)
    int bits = 0;
    bool topDown = false;      // the file stores the top row first
    uint32_t rowsOffset = 0;   // where the rows start in the file
    uint64_t stride = 0;       // bytes per row
    uint64_t paletteEntries = 0;
};

// An empty string on success, else what is wrong ("cannot open",
// "truncated file", "compressed images are not supported", "unsupported
// depth N bits per pixel", "bad image size", ...).
std::string readBmpFile(const char* path, BmpFile& bmp);

// Writes the file as it was read with its rows replaced by those of the
// DIB (header and palette unchanged). An empty string on success, else
// "cannot create: WHY" or "cannot write: WHY".
std::string writeBmpFile(const char* path, const BmpFile& bmp);
