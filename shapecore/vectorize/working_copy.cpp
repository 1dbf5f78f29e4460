/*
 * Resamples a rectangle of an image into a one-bit bitmap with twice as many columns and rows.
 * geoMakeWorkingCopy drives the work: it checks the rectangle, opens the band cache when the
 * pixels are not in memory, has the blank copy made, then slides three padded rows down the
 * rectangle and turns each middle row into two output lines. The copy has to exist before the
 * first row is converted, because the row step takes its stride and height from it. A failure at
 * any stage frees the copy, so the caller receives a complete bitmap or null.
 */
#include "shapecore/vectorize/working_copy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/swap_file.h"

GeoStatus geoCreateWorkingBitmap(int32_t x0, int32_t x1, int32_t y0, int32_t y1, const GeoBitmap* src,
                                 GeoBitmap** out)
{
    *out = nullptr;
    if (src == nullptr || x1 <= x0 || y1 <= y0 || src->resolution == 0)
        return GEO_BAD_ARG;
    const int64_t width = 2 * static_cast<int64_t>(x1 - x0), height = 2 * static_cast<int64_t>(y1 - y0);
    if (width > INT32_MAX / 2 || height > INT32_MAX / 2)
        return GEO_BAD_ARG;
    GeoBitmap* copy = new (std::nothrow) GeoBitmap;
    if (copy == nullptr)
        return GEO_NO_MEMORY;
    geoBitmapInit(copy);
    copy->id = geoBitmapNextId();
    copy->bitsPerPixel = 1;
    copy->pixelKind = 1;
    copy->left = copy->top = 0;
    copy->right = static_cast<int32_t>(width);
    copy->bottom = static_cast<int32_t>(height);
    // Rows are padded to whole 4-byte groups, as a DIB requires: 34 pixels give 65 >> 3 = 8 bytes,
    // 32 pixels give 7, rounded down to 4.
    copy->rowStride = static_cast<int32_t>(((width + 31) >> 3) & ~int64_t{3});
    copy->resolution = 2 * src->resolution;
    copy->scale = src->scale;
    copy->xResolution = src->xResolution;
    copy->yResolution = src->yResolution;
    copy->widthUnits = src->widthUnits;
    copy->heightUnits = src->heightUnits;
    copy->spare1 = src->spare1;
    copy->spare2 = src->spare2;
    copy->flags = GEO_BMP_LIBRARY_MADE | GEO_BMP_IN_MEMORY;
    copy->pixelsInMemory = 1;
    copy->bitsOffset = 48;
    // The copy's origin moves with the rectangle's corner; y is subtracted because rows count
    // downward while the holder measures y up.
    copy->originX = src->originX + x0 * src->scale / src->resolution;
    copy->originY = src->originY - y0 * src->scale / src->resolution;
    const size_t image = static_cast<size_t>(copy->rowStride) * static_cast<size_t>(height);
    // 48 bytes hold the 40-byte header and two 4-byte palette entries, matching bitsOffset. GHND
    // zero-fills the block, so every pixel starts as entry 0, white.
    copy->dib = GlobalAlloc(GHND, image + 48);
    if (copy->dib == nullptr) {
        geoBitmapFree(copy);
        return GEO_NO_KERNEL_MEMORY;
    }
    auto* base = static_cast<uint8_t*>(GlobalLock(copy->dib));
    GeoDibHeader h;
    h.width = copy->right;
    h.height = copy->bottom;
    h.bitCount = 1;
    h.sizeImage = static_cast<uint32_t>(image);
    h.xPelsPerMeter = h.yPelsPerMeter = static_cast<int32_t>(src->resolution * 39.370079);
    h.clrUsed = 2;
    h.clrImportant = 2;
    std::memcpy(base, &h, 40);
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0}; // entry 0 white, entry 1 black
    std::memcpy(base + 40, palette, 8);
    GlobalUnlock(copy->dib);
    *out = copy;
    return GEO_OK;
}

GeoStatus geoReadPaddedRow(int32_t x0, int32_t x1, int32_t row, const GeoBitmap* src, uint8_t* buffer)
{
    const int32_t width = src->right - src->left;
    const int32_t first = x0 > 0 ? x0 - 1 : x0, end = x1 < width ? x1 + 1 : x1;
    // Column x0 + n always lands in buffer[n + 1]. At the left image edge there is no column x0 -
    // 1 to read, so the data starts one byte in and slot 0 is filled afterwards.
    GeoStatus st = geoBitmapReadLevels(row, first, end, src, buffer + (x0 > 0 ? 0 : 1));
    if (geoFailed(st))
        return st;
    if (x0 == 0)
        buffer[0] = buffer[1];
    const size_t n = static_cast<size_t>(x1 - x0);
    if (x1 >= width)
        buffer[n + 1] = buffer[n];
    return GEO_OK;
}

GeoStatus geoUpsampleRow(int32_t width, int32_t m, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* upper, uint8_t* lower, GeoBitmap* copy)
{
    // Bits are only ever ORed in below, so whatever the previous row left must be cleared first.
    std::memset(upper, 0, static_cast<size_t>(copy->rowStride));
    std::memset(lower, 0, static_cast<size_t>(copy->rowStride));
    for (int32_t n = 0; n < width; ++n) {
        const int c = row[n + 1];
        bool ul, ur, dl, dr;
        // Near-solid ink skips the filter, which also keeps an isolated pixel: at level 246 with
        // blank neighbours the sum would be 13 * 246 = 3198, just short of the threshold.
        if (c > 245) {
            ul = ur = dl = dr = true;
        } else if (c < 10) {
            ul = ur = dl = dr = false;
        } else {
            const int u = above[n + 1], d = below[n + 1], l = row[n], r = row[n + 2];
            // Each sub-pixel weighs the two sides and the corner it touches. The weights add up to
            // 25, so 3200 is an average level of 128: a flat area of 128 stays clear, one of 129
            // gives 3225 and is set.
            ul = 5 * u + 2 * above[n] + 5 * l + 13 * c > 3200;
            ur = 5 * u + 2 * above[n + 2] + 5 * r + 13 * c > 3200;
            dl = 5 * d + 2 * below[n] + 5 * l + 13 * c > 3200;
            dr = 5 * d + 2 * below[n + 2] + 5 * r + 13 * c > 3200;
        }
        const int32_t x = 2 * n;
        auto set = [](uint8_t* line, int32_t px) { line[px >> 3] |= static_cast<uint8_t>(0x80 >> (px & 7)); };
        if (ul)
            set(upper, x);
        if (ur)
            set(upper, x + 1);
        if (dl)
            set(lower, x);
        if (dr)
            set(lower, x + 1);
    }
    const int32_t height = copy->bottom - copy->top;
    GeoStatus st = geoBitmapWriteLine(upper, copy, height - 1 - 2 * m);
    if (geoFailed(st))
        return st;
    return geoBitmapWriteLine(lower, copy, height - 2 - 2 * m);
}

GeoStatus geoMakeWorkingCopy(int32_t x0, int32_t x1, int32_t y0, int32_t y1, GeoBitmap* src, GeoBitmap** out)
{
    *out = nullptr;
    if (src == nullptr)
        return GEO_BAD_ARG;
    const int32_t width = src->right - src->left, height = src->bottom - src->top;
    if (x0 < 0 || y0 < 0 || x1 > width || y1 > height)
        return GEO_BAD_ARG;
    // Pixels in a swap file come through the band cache over the rectangle
    // and the rows and columns around it that the filter reads.
    if (src->pixelsInMemory == 0) {
        const int32_t window[4] = {std::max(0, x0 - 1), std::max(0, y0 - 1), std::min(width, x1 + 1),
                                   std::min(height, y1 + 1)};
        const GeoStatus opened = geoBandCacheOpen(src, window);
        if (geoFailed(opened)) {
            geoBandCacheClose(src);
            return opened;
        }
    }
    // Closes the cache on every later return; the failed open above comes before the guard exists
    // and closes it by hand.
    struct CacheGuard {
        GeoBitmap* bmp;
        ~CacheGuard() { geoBandCacheClose(bmp); }
    } guard{src};
    GeoBitmap* copy = nullptr;
    GeoStatus st = geoCreateWorkingBitmap(x0, x1, y0, y1, src, &copy);
    if (geoFailed(st))
        return st;
    try {
        const size_t padded = static_cast<size_t>(x1 - x0) + 2;
        std::vector<uint8_t> rows[3] = {std::vector<uint8_t>(padded), std::vector<uint8_t>(padded),
                                        std::vector<uint8_t>(padded)};
        std::vector<uint8_t> upper(static_cast<size_t>(copy->rowStride)), lower(static_cast<size_t>(copy->rowStride));
        uint8_t* above = rows[0].data();
        uint8_t* cur = rows[1].data();
        uint8_t* below = rows[2].data();
        st = geoReadPaddedRow(x0, x1, y0, src, cur);
        if (!geoFailed(st)) {
            // A real row above the rectangle is used when the image has one, so a clipped edge is
            // filtered like the interior; only the image's top row is repeated.
            if (y0 > 0)
                st = geoReadPaddedRow(x0, x1, y0 - 1, src, above);
            else
                std::memcpy(above, cur, padded);
        }
        for (int32_t y = y0; !geoFailed(st) && y < y1; ++y) {
            if (y + 1 < height)
                st = geoReadPaddedRow(x0, x1, y + 1, src, below);
            else
                std::memcpy(below, cur, padded);
            if (!geoFailed(st))
                st = geoUpsampleRow(x1 - x0, y - y0, above, cur, below, upper.data(), lower.data(), copy);
            // Rotating the pointers means each source row is read once; the oldest buffer is
            // overwritten as the next row below.
            uint8_t* t = above;
            above = cur;
            cur = below;
            below = t;
        }
    } catch (const std::bad_alloc&) {
        st = GEO_NO_KERNEL_MEMORY;
    }
    if (geoFailed(st)) {
        geoBitmapFree(copy);
        return st;
    }
    *out = copy;
    return GEO_OK;
}
