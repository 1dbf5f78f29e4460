/*
 * Checks the header of a packed DIB, copies the whole block into movable memory behind a
 * GeoBitmap, and runs hole filling or noise cleaning on one-bit images. Both public clean-up
 * functions go through cleanDib, which works on the copy made by geoBitmapFromDib and writes it
 * back over the caller's bytes only when the pass succeeded. The size checks made for the copy are
 * also what keep that write-back inside the caller's buffer.
 */
#include "shapecore/vectorize/dib_bridges.h"

#include <algorithm>
#include <cstring>

#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/bitmap_filters.h"

GeoBitmap* geoBitmapFromDib(const void* dib, size_t bytes, uint32_t resolution)
{
    if (dib == nullptr || bytes < sizeof(GeoDibHeader))
        return nullptr;
    GeoDibHeader h;
    std::memcpy(&h, dib, sizeof h);
    const int bits = h.bitCount;
    if (h.size < 40 || h.size > bytes || h.compression != 0 || h.width <= 0 || h.height <= 0
        || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return nullptr;
    uint64_t entries = h.clrUsed != 0 ? h.clrUsed : (bits < 24 ? (uint64_t{1} << bits) : 0);
    if (bits < 24 && entries > (uint64_t{1} << bits))
        return nullptr;
    // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) >> 3 = 33, and
    // clearing the two low bits gives 32.
    const uint64_t stride = ((static_cast<uint64_t>(h.width) * bits + 31) >> 3) & ~uint64_t{3};
    const uint64_t offset = h.size + 4 * entries;
    // The sizes are summed in 64 bits, so a header with huge dimensions cannot wrap round and pass
    // the test below.
    const uint64_t total = offset + stride * static_cast<uint64_t>(h.height);
    if (total > bytes || stride > INT32_MAX || offset > UINT32_MAX)
        return nullptr;
    GeoBitmap* bmp = geoBitmapInit(new GeoBitmap);
    bmp->id = geoBitmapNextId();
    bmp->pixelKind = bits == 1 ? 1 : (bits <= 8 ? 2 : 0);
    bmp->flags = GEO_BMP_LIBRARY_MADE | GEO_BMP_IN_MEMORY;
    bmp->right = h.width;
    bmp->bottom = h.height;
    bmp->resolution = std::max<uint32_t>(resolution, 1);
    bmp->widthUnits = static_cast<double>(h.width) / bmp->resolution;
    bmp->heightUnits = static_cast<double>(h.height) / bmp->resolution;
    bmp->originY = bmp->heightUnits;
    bmp->xResolution = bmp->yResolution = bmp->resolution;
    bmp->bitsPerPixel = static_cast<int16_t>(bits);
    bmp->rowStride = static_cast<int32_t>(stride);
    bmp->bitsOffset = static_cast<uint32_t>(offset);
    bmp->dib = GlobalAlloc(GHND, static_cast<size_t>(total));
    if (bmp->dib == nullptr) {
        geoBitmapFree(bmp);
        return nullptr;
    }
    std::memcpy(GlobalLock(bmp->dib), dib, static_cast<size_t>(total));
    GlobalUnlock(bmp->dib);
    return bmp;
}

namespace {

bool cleanDib(void* dib, size_t bytes, const int32_t* rect, bool holes)
{
    GeoBitmap* bmp = geoBitmapFromDib(dib, bytes, 1);
    if (bmp == nullptr)
        return false;
    if (bmp->bitsPerPixel != 1) {
        geoBitmapFree(bmp);
        return false;
    }
    const int32_t w = bmp->right, h = bmp->bottom;
    // A rect of 0, 0, 100, 50 on a 100 by 50 image gives x 1 to 99 and y 1 to 49. A rect two
    // pixels wide leaves x0 equal to x1; the pass is then skipped, which still counts as success.
    int32_t x0 = 1, y0 = 1, x1 = w - 1, y1 = h - 1;
    if (rect != nullptr) {
        x0 = std::max(x0, rect[0] + 1);
        y0 = std::max(y0, rect[1] + 1);
        x1 = std::min(x1, rect[2] - 1);
        y1 = std::min(y1, rect[3] - 1);
    }
    GeoStatus st = GEO_OK;
    if (x0 < x1 && y0 < y1)
        st = holes ? geoBmpHoleFilling(bmp, x0, x1, y0, y1) : geoBmpNoiseCleaning(bmp, x0, x1, y0, y1);
    if (!geoFailed(st)) {
        const size_t total = bmp->bitsOffset + static_cast<size_t>(bmp->rowStride) * static_cast<size_t>(h);
        std::memcpy(dib, GlobalLock(bmp->dib), total);
        GlobalUnlock(bmp->dib);
    }
    geoBitmapFree(bmp);
    return !geoFailed(st);
}

} // namespace

bool geoBmpHoleFillingDib(void* dib, size_t bytes, const int32_t* rect) { return cleanDib(dib, bytes, rect, true); }

bool geoBmpNoiseCleaningDib(void* dib, size_t bytes, const int32_t* rect)
{
    return cleanDib(dib, bytes, rect, false);
}
