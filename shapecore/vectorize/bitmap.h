// The vectoriser's raster record: one device-independent bitmap (1, 4, 8 or
// 24 bits per pixel, rows stored bottom-up) with its placement in drawing
// units, and the accessors the rest of the vectoriser reads pixels with:
// whole DIB lines and one row span decoded into 8-bit ink levels.
//
// Pixels live in a movable memory block (the DIB: header, palette, rows),
// in a bitmap object reached through a device context (whole lines only),
// or in a tiled swap file shared by reference count (swap_file.h), read
// through the holder's band cache or one row at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dib.h"
#include "platform/global_memory.h"
#include "shapecore/kernel/status.h"

// The 40-byte header at the start of a DIB, little-endian on disk and in
// memory.
#pragma pack(push, 1)
struct GeoDibHeader {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0; // positive: rows stored bottom-up
    uint16_t planes = 1;
    uint16_t bitCount = 1;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(GeoDibHeader) == 40);

// Flag bits of GeoBitmap::flags.
inline constexpr uint32_t GEO_BMP_LIBRARY_MADE = 0x01; // built around a caller's image or as a working copy
inline constexpr uint32_t GEO_BMP_IN_MEMORY = 0x02;    // pixels in memory, no swap file

struct GeoSwapFile;

// The header and two colour entries that describe a holder's lines to the
// line transfers of a bitmap object.
struct GeoBitmapInfo {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[2]{};
};

struct GeoBitmap {
    int32_t rowStride = 0; // bytes per pixel row, a multiple of 4
    int32_t left = 0, top = 0, right = 0, bottom = 0; // image rectangle in pixels
    uint32_t resolution = 300; // pixels per resolution unit
    double widthUnits = 0.0, heightUnits = 0.0;
    double scale = 1.0; // drawing units per resolution unit
    uint32_t spare1 = 0;
    GeoBitmapInfo bitmapInfo;        // the lines' layout when they live in gdiBitmap
    HDC* deviceContext = nullptr;    // used only when the pixels live in gdiBitmap
    HBITMAP gdiBitmap = nullptr;     // owned: deleted on release
    double originX = 0.0, originY = 0.0; // drawing position of the left and top edges
    int16_t bitsPerPixel = 1;
    uint16_t pixelKind = 1; // 1: set bit is ink; 2: index is a grey level; other: palette or direct colour
    uint32_t spare2 = 0;
    HGLOBAL dib = nullptr; // header, palette, pixel rows bottom-up
    HGDIOBJ secondObject = nullptr; // owned: deleted on release
    uint32_t bitsOffset = 0; // byte offset of the first pixel row in the DIB
    double xResolution = 0.0, yResolution = 0.0;
    uint32_t flags = GEO_BMP_IN_MEMORY;
    std::string swapPath; // empty: none
    GeoSwapFile* bandCache = nullptr; // open band cache of the swap file
    int32_t pixelsInMemory = 1;       // 0: lines come from gdiBitmap, levels from the swap file
    int16_t marker = -1;
    int32_t id = 0;
};

// Sets the defaults of a fresh holder and returns it. Rectangle, stride,
// bits offset and DIB are left to the creator.
GeoBitmap* geoBitmapInit(GeoBitmap* bmp);
// The module-wide holder id counter: returns the next id (1, 2, ...).
int32_t geoBitmapNextId();
// Deletes the bitmap objects and frees the DIB memory, clearing the handles.
void geoBitmapReleaseImage(GeoBitmap* bmp);
// Releases the image, drops the holder's swap-file reference (deleting the
// file when it was the last one and the keep bit is clear) and deletes the
// record. Null is fine.
void geoBitmapFree(GeoBitmap* bmp);

// Copies DIB line `line` (counted from the bottom) to or from `buffer`
// (row stride bytes). With the pixels not in memory, the line goes through
// GetDIBits / SetDIBits on the holder's device context and bitmap object,
// laid out by its bitmap info. -29 for a line outside the image, no
// pixels, or a transfer that moved nothing.
GeoStatus geoBitmapReadLine(uint8_t* buffer, const GeoBitmap* bmp, int32_t line);
GeoStatus geoBitmapWriteLine(const uint8_t* buffer, GeoBitmap* bmp, int32_t line);

// Ink levels (0 white .. 255 black) of pixel row `row` (from the top of the
// image rectangle), columns first .. end-1. -2 for an unknown depth, -29 for
// a row or span outside the image. A holder whose pixels are in its swap
// file reads the row through its open band cache (-1 for a row or span
// outside the cache's window), or opens the file for this one row (-50 for
// a file error).
GeoStatus geoBitmapReadLevels(int32_t row, int32_t first, int32_t end, const GeoBitmap* bmp, uint8_t* out);

// Luminance with the weights 6:3:1 in integer arithmetic.
inline int geoLuminance(int red, int green, int blue) { return (6 * red + 3 * green + blue) / 10; }

// Swap-file reference count: the low 15 bits of the first word when both
// magic words are present (keep = bit 15), else -1.
int32_t geoSwapFileRefCount(const std::string& path, bool* keep);
// Rewrites the count keeping the keep bit; 1 when done, 0 otherwise.
int32_t geoSwapFileSetRefCount(const std::string& path, int32_t count);
// The two magic words of a swap file.
inline constexpr uint16_t GEO_SWAP_MAGIC = 0x1D1D;
