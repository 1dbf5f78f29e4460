// The tiled swap file of a bitmap holder and its band cache. A swap file
// holds one image in tiles of 256 x 256 pixels:
//
//   0   u16 reference count (bits 0-14) and keep bit (bit 15)
//   2   u16 magic 0x1D1D (reference counting)
//   4   u16 magic 0x1D1D (pixel access)
//   18  i16 bits per pixel, 28 i16 palette entries, 30 u16 tile columns,
//   32  i16 tile rows; the header is 40 bytes
//   40  the palette (4 bytes per entry), then the tile table (32 bytes per
//       tile, row-major from the top-left tile): i32 data offset, left, top,
//       right, bottom (exclusive, image pixels), 4 bytes unused, i32 bytes
//       per stored row, i32 rows. Each tile's rows are stored bottom-up.
//
// Rectangles are in image pixels with rows from the top, right and bottom
// exclusive; rectangle data is stored bottom-up (its first row is the
// rectangle's bottom row) with the caller's row step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shapecore/kernel/status.h"

struct GeoBitmap;

inline constexpr int32_t GEO_SWAP_TILE = 256;

struct GeoSwapTile {
    int32_t offset = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t rowBytes = 0;
    int32_t rows = 0;
};

// An open swap file; with `banded` set it is a holder's band cache.
struct GeoSwapFile {
    uint8_t header[40] = {};
    std::vector<uint8_t> palette;     // 4 bytes per entry
    std::vector<GeoSwapTile> tiles;
    int fd = -1;
    int16_t bitsPerPixel = 0;
    int32_t columns = 0, rows = 0;    // tiles
    // Band cache.
    std::vector<uint8_t> band;        // rowsPerBand x bandStride bytes, bottom-up
    std::vector<uint8_t> writeBack;
    int32_t writeBackRect[4] = {};
    int32_t bandLeft = 0, bandTop = -1, bandRight = 0, bandBottom = -1;
    int32_t window[4] = {};           // left, top, right, bottom the cache may serve
    int16_t banded = 0;
    int16_t state = 0;                // bit 0 open, bit 1 dirty (written back on close)
    int32_t bandStride = 0;
    int16_t rowsPerBand = 256;
};

// The system error number of the last failed file operation.
int geoSwapFileErrno();

// Reads exactly `size` bytes (short reads are continued); 10 or -50.
GeoStatus geoReadExact(void* buffer, int fd, size_t size);

// Opens the file for reading and writing and reads its header, palette and
// tile table. -50 for a file error, a missing magic at offset 4 or an
// inconsistent table (nothing left open); -5 when memory is refused.
GeoStatus geoSwapFileOpen(const std::string& path, GeoSwapFile** handle);
// Closes the file and frees the handle (null is fine); the handle is cleared.
void geoSwapFileClose(GeoSwapFile*& handle);

// Rows first .. first + count - 1 (from the tile's top) of tile `tile`,
// bottom-up, rowBytes each. -50 for a failed seek or short transfer.
GeoStatus geoSwapTileReadRows(int32_t tile, GeoSwapFile* handle, int32_t first, int32_t count, uint8_t* buffer);
GeoStatus geoSwapTileWriteRows(int32_t tile, GeoSwapFile* handle, int32_t first, int32_t count,
                               const uint8_t* buffer);

// Reads or writes a rectangle (left, top, right, bottom) through the tiles.
// For depths below 8 the rectangle's left must lie on a byte boundary.
GeoStatus geoSwapFileReadRect(GeoSwapFile* handle, const int32_t rect[4], int32_t step, uint8_t* data);
GeoStatus geoSwapFileWriteRect(GeoSwapFile* handle, const int32_t rect[4], int32_t step, const uint8_t* data);

// Writes a new swap file (reference count 1, keep bit clear, both magic
// words) holding the image of `width` x `height` pixels whose rows are given
// bottom-up with `stride` bytes each. -50 when the file cannot be written.
GeoStatus geoSwapFileCreate(const std::string& path, int16_t bitsPerPixel, const std::vector<uint8_t>& palette,
                            int32_t width, int32_t height, const uint8_t* rows, int32_t stride);

// The holder's band cache over `window` (left, top, right, bottom; null =
// the whole image). 10 without doing anything when the pixels are in
// memory; -1 (and the open cache closed) when one is open already; -5; the
// open's error.
GeoStatus geoBandCacheOpen(GeoBitmap* bmp, const int32_t* window);
// Writes back a dirty region, closes the file and frees the cache.
void geoBandCacheClose(GeoBitmap* bmp);

// Bytes one row of `width` pixels takes at `bits` per pixel inside a tile.
int32_t geoSwapRowBytes(int32_t width, int bits);
