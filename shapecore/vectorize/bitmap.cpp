/*
 * Reads, writes and releases the pixels of a raster record, whichever store holds them. Whole
 * lines are copied raw from the memory block or moved through the bitmap object. Level reads take
 * a row span from the memory block or the swap file, and both routes end in the same decoder.
 * Lines are counted from the bottom but level rows from the top, so callers must not mix the two.
 * Freeing a record also updates the reference count in the swap file's first word, which decides
 * whether the file stays.
 */
#include "shapecore/vectorize/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

#include "shapecore/vectorize/swap_file.h"

namespace {

// Counting starts at 1, so the first ids handed out differ from the 0 of a fresh record. The
// counter is a plain integer, so calls from several threads need their own locking.
int32_t g_nextBitmapId = 1;

// The first three words of a swap file; false when fewer than 6 bytes.
bool readSwapWords(const std::string& path, uint16_t words[3], bool* opened)
{
    *opened = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    *opened = true;
    uint8_t b[6];
    size_t got = std::fread(b, 1, 6, f);
    std::fclose(f);
    // Words are assembled low byte first, independent of the machine's byte order.
    for (int i = 0; i < 3; ++i)
        words[i] = static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    if (got < 6) {
        // A file shorter than the header still reports its first word.
        if (got < 2)
            words[0] = 0;
        return false;
    }
    return true;
}

} // namespace

// Overwrites every field without releasing anything, so a record that still owns handles must be
// released first.
GeoBitmap* geoBitmapInit(GeoBitmap* bmp)
{
    if (bmp == nullptr)
        return nullptr;
    *bmp = GeoBitmap{};
    return bmp;
}

int32_t geoBitmapNextId() { return g_nextBitmapId++; }

// Each handle is cleared once released, so a second call does nothing. The swap file and its band
// cache are not touched here.
void geoBitmapReleaseImage(GeoBitmap* bmp)
{
    if (bmp == nullptr)
        return;
    if (bmp->gdiBitmap != nullptr) {
        DeleteObject(bmp->gdiBitmap);
        bmp->gdiBitmap = nullptr;
    }
    if (bmp->secondObject != nullptr) {
        DeleteObject(bmp->secondObject);
        bmp->secondObject = nullptr;
    }
    if (bmp->dib != nullptr) {
        GlobalFree(bmp->dib);
        bmp->dib = nullptr;
    }
}

// The record must come from new, since it ends in delete. The band cache is closed first, before
// the swap file's count is changed or the file is removed.
void geoBitmapFree(GeoBitmap* bmp)
{
    if (bmp == nullptr)
        return;
    geoBandCacheClose(bmp);
    geoBitmapReleaseImage(bmp);
    if ((bmp->flags & GEO_BMP_IN_MEMORY) == 0 && !bmp->swapPath.empty()) {
        bool keep = false;
        int32_t count = geoSwapFileRefCount(bmp->swapPath, &keep);
        // Other holders remain: a count of 3 becomes 2 and the file stays.
        if (count >= 2) {
            geoSwapFileSetRefCount(bmp->swapPath, count - 1);
        } else if (keep) {
            // The last holder leaves, but the keep bit preserves the file with a count of 0.
            geoSwapFileSetRefCount(bmp->swapPath, 0);
        } else {
            // Only a file that carries both magic words is ours to delete.
            uint16_t words[3];
            bool opened = false;
            // The count lookup checks only the first magic word and gives -1 for a missing or
            // foreign file, so both words are read again before anything is deleted.
            if (readSwapWords(bmp->swapPath, words, &opened) && words[1] == GEO_SWAP_MAGIC
                && words[2] == GEO_SWAP_MAGIC)
                ::unlink(bmp->swapPath.c_str());
            bmp->flags |= GEO_BMP_IN_MEMORY;
            bmp->swapPath.clear();
        }
    }
    delete bmp;
}

namespace {

HDC contextOf(const GeoBitmap* bmp) { return bmp->deviceContext != nullptr ? *bmp->deviceContext : nullptr; }

} // namespace

GeoStatus geoBitmapReadLine(uint8_t* buffer, const GeoBitmap* bmp, int32_t line)
{
    if (bmp == nullptr || line < 0 || line >= bmp->bottom - bmp->top)
        return GEO_BAD_LINE;
    if (bmp->pixelsInMemory == 0) {
        // GetDIBits takes a non-const info block, hence the cast on a const record.
        BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(const_cast<GeoBitmapInfo*>(&bmp->bitmapInfo));
        return GetDIBits(contextOf(bmp), bmp->gdiBitmap, static_cast<UINT>(line), 1, buffer, info, DIB_RGB_COLORS) > 0
                   ? GEO_OK
                   : GEO_BAD_LINE;
    }
    if (bmp->dib == nullptr)
        return GEO_BAD_LINE;
    const auto* base = static_cast<const uint8_t*>(GlobalLock(bmp->dib));
    if (base == nullptr)
        return GEO_BAD_LINE;
    // The buffer must hold rowStride bytes. Widening the line number before the multiplication
    // keeps the offset of a large image from overflowing 32 bits.
    std::memcpy(buffer, base + bmp->bitsOffset + static_cast<size_t>(line) * bmp->rowStride,
                static_cast<size_t>(bmp->rowStride));
    GlobalUnlock(bmp->dib);
    return GEO_OK;
}

GeoStatus geoBitmapWriteLine(const uint8_t* buffer, GeoBitmap* bmp, int32_t line)
{
    if (bmp == nullptr || line < 0 || line >= bmp->bottom - bmp->top)
        return GEO_BAD_LINE;
    if (bmp->pixelsInMemory == 0) {
        const BITMAPINFO* info = reinterpret_cast<const BITMAPINFO*>(&bmp->bitmapInfo);
        return SetDIBits(contextOf(bmp), bmp->gdiBitmap, static_cast<UINT>(line), 1, buffer, info, DIB_RGB_COLORS) > 0
                   ? GEO_OK
                   : GEO_BAD_LINE;
    }
    if (bmp->dib == nullptr)
        return GEO_BAD_LINE;
    // From here on each successful lock needs its matching unlock before returning.
    auto* base = static_cast<uint8_t*>(GlobalLock(bmp->dib));
    if (base == nullptr)
        return GEO_BAD_LINE;
    std::memcpy(base + bmp->bitsOffset + static_cast<size_t>(line) * bmp->rowStride, buffer,
                static_cast<size_t>(bmp->rowStride));
    GlobalUnlock(bmp->dib);
    return GEO_OK;
}

namespace {

// Decodes columns first .. end-1 of one row; `src` holds the row from
// column `base` on (base on a byte boundary).
void decodeLevels(const uint8_t* src, int32_t base, int32_t first, int32_t end, int bits, int kind,
                  const uint8_t* palette, size_t paletteEntries, uint8_t* out)
{
    // Palette entries are four bytes in the order blue, green, red, reserved. An index past the
    // end of the palette reads as full ink instead of reaching beyond it.
    auto paletteLevel = [&](int index) {
        if (static_cast<size_t>(index) >= paletteEntries)
            return uint8_t{255};
        const uint8_t* e = palette + 4 * index;
        return static_cast<uint8_t>(255 - geoLuminance(e[2], e[1], e[0]));
    };
    for (int32_t x = first; x < end; ++x) {
        const int32_t c = x - base;
        uint8_t level = 0;
        switch (bits) {
        case 1: {
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 5.
            bool set = (src[c >> 3] >> (7 - (c & 7))) & 1;
            // Ink results when the two conditions agree: a set bit with kind 1, or a clear bit
            // with another kind.
            level = (kind == 1) == set ? 255 : 0;
            break;
        }
        case 4: {
            // Even columns sit in the upper half of the byte, odd ones in the lower half.
            int index = (c & 1) ? (src[c >> 1] & 0x0F) : (src[c >> 1] >> 4);
            // The factor 17 stretches 0..15 over 0..255, so grey index 10 gives level 85.
            level = kind == 2 ? static_cast<uint8_t>(255 - 17 * index) : paletteLevel(index);
            break;
        }
        case 8: {
            int index = src[c];
            level = kind == 2 ? static_cast<uint8_t>(255 - index) : paletteLevel(index);
            break;
        }
        default: {
            const uint8_t* p = src + 3 * static_cast<size_t>(c);
            // Levels are inverted luminance: white gives 0, and pure red has luminance 153 and
            // gives 102.
            level = static_cast<uint8_t>(255 - geoLuminance(p[2], p[1], p[0]));
            break;
        }
        }
        out[x - first] = level;
    }
}

// The row through the swap file: from the band cache when one is open,
// else by opening the file for this row.
GeoStatus readLevelsFromSwap(int32_t row, int32_t first, int32_t end, const GeoBitmap* bmp, uint8_t* out)
{
    const int bits = bmp->bitsPerPixel;
    const int32_t perByte = bits < 8 ? 8 / bits : 1;
    // Rounds down to a column that starts a byte, as the decoder requires: at 1 bit per pixel
    // column 13 becomes 8, at 4 bits it becomes 12.
    const int32_t aligned = first - first % perByte;
    GeoSwapFile* h = bmp->bandCache;
    if (h == nullptr) {
        GeoSwapFile* once = nullptr;
        GeoStatus st = geoSwapFileOpen(bmp->swapPath, &once);
        if (geoFailed(st))
            return st;
        std::vector<uint8_t> buffer;
        try {
            // The two extra bytes cover the division's remainder: 22 one-bit columns need 3 bytes
            // and get 4. The 64-bit product avoids overflow on wide spans.
            buffer.assign(static_cast<size_t>((static_cast<int64_t>(end - aligned) * bits) / 8 + 2), 0);
        } catch (const std::bad_alloc&) {
            geoSwapFileClose(once);
            return GEO_NO_MEMORY;
        }
        const int32_t rect[4] = {aligned, row, end, row + 1};
        // The buffer was sized and will be decoded with the record's depth, so a file of another
        // depth is rejected before reading.
        if (once->bitsPerPixel != bits) {
            geoSwapFileClose(once);
            return GEO_FILE_ERROR;
        }
        st = geoSwapFileReadRect(once, rect, static_cast<int32_t>(buffer.size()), buffer.data());
        if (!geoFailed(st))
            decodeLevels(buffer.data(), aligned, first, end, bits, bmp->pixelKind, once->palette.data(),
                         once->palette.size() / 4, out);
        geoSwapFileClose(once);
        return st;
    }
    // Band cache.
    if (row < h->window[1] || row >= h->window[3])
        return GEO_NOT_FOUND;
    if (row < h->bandTop || row >= h->bandBottom) {
        // Bands start at multiples of rowsPerBand and are clipped to the window: with 64 rows per
        // band and a window of rows 100 to 150, row 130 loads rows 128 to 149.
        const int32_t top = std::max(h->window[1], row - row % h->rowsPerBand);
        const int32_t bottom = std::min(h->window[3], row - row % h->rowsPerBand + h->rowsPerBand);
        const int32_t left = h->window[0] - h->window[0] % perByte;
        const int32_t rect[4] = {left, top, h->window[2], bottom};
        const GeoStatus st = geoSwapFileReadRect(h, rect, h->bandStride, h->band.data());
        if (geoFailed(st)) {
            // The buffer may be partly overwritten, so the band is marked empty; no valid row
            // passes the range test then, and the next call loads again.
            h->bandTop = h->bandBottom = -1;
            return st;
        }
        h->bandLeft = left;
        h->bandRight = h->window[2];
        h->bandTop = top;
        h->bandBottom = bottom;
    }
    if (aligned < h->bandLeft || end > h->bandRight)
        return GEO_NOT_FOUND;
    // Rows lie bottom-up inside the band: in a band of 128 to 150, row 130 is at index 19. Both
    // left edges start a byte, so the column offset is a whole number of bytes.
    const uint8_t* src = h->band.data() + static_cast<size_t>(h->bandBottom - 1 - row) * h->bandStride
        + static_cast<size_t>((static_cast<int64_t>(aligned - h->bandLeft) * bits) / 8);
    decodeLevels(src, aligned, first, end, bits, bmp->pixelKind, h->palette.data(), h->palette.size() / 4, out);
    return GEO_OK;
}

} // namespace

GeoStatus geoBitmapReadLevels(int32_t row, int32_t first, int32_t end, const GeoBitmap* bmp, uint8_t* out)
{
    if (bmp == nullptr)
        return GEO_BAD_LINE;
    const int bits = bmp->bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return GEO_BAD_DEPTH;
    const int32_t height = bmp->bottom - bmp->top;
    const int32_t width = bmp->right - bmp->left;
    // An empty span, first equal to end, is accepted.
    if (row < 0 || row >= height || first < 0 || end > width || first > end)
        return GEO_BAD_LINE;
    if (bmp->pixelsInMemory == 0 && !bmp->swapPath.empty())
        return readLevelsFromSwap(row, first, end, bmp, out);
    if (bmp->dib == nullptr)
        return GEO_BAD_LINE;
    const auto* base = static_cast<const uint8_t*>(GlobalLock(bmp->dib));
    if (base == nullptr)
        return GEO_BAD_LINE;
    uint32_t headerSize;
    std::memcpy(&headerSize, base, 4);
    // The palette follows the header directly, and the header's first four bytes give its size.
    const uint8_t* palette = base + headerSize;
    // The gap between header and pixels gives the entry count: 40 and 48 make two entries. The
    // comparison keeps the unsigned subtraction from wrapping.
    const size_t entries = bmp->bitsOffset > headerSize ? (bmp->bitsOffset - headerSize) / 4 : 0;
    const uint8_t* src = base + bmp->bitsOffset + static_cast<size_t>(height - row - 1) * bmp->rowStride;
    decodeLevels(src, 0, first, end, bits, bmp->pixelKind, palette, entries, out);
    GlobalUnlock(bmp->dib);
    return GEO_OK;
}

int32_t geoSwapFileRefCount(const std::string& path, bool* keep)
{
    uint16_t words[3] = {};
    bool opened = false;
    bool whole = readSwapWords(path, words, &opened);
    // Set even when the result is -1, so the keep bit alone does not prove a valid swap file.
    if (keep != nullptr)
        *keep = opened && (words[0] & 0x8000) != 0;
    if (!whole || words[1] != GEO_SWAP_MAGIC)
        return -1;
    // A first word of 0x8002 means keep is set and the count is 2.
    return words[0] & 0x7FFF;
}

int32_t geoSwapFileSetRefCount(const std::string& path, int32_t count)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr)
        return 0;
    uint8_t b[4];
    int32_t done = 0;
    if (std::fread(b, 1, 4, f) == 4 && (b[2] | (b[3] << 8)) == GEO_SWAP_MAGIC) {
        // Only the low 15 bits of the count are stored: 0x8003 with a new count of 2 becomes
        // 0x8002.
        uint16_t word = static_cast<uint16_t>(((b[0] | (b[1] << 8)) & 0x8000) | (count & 0x7FFF));
        uint8_t w[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
        // The seek returns to the first word and is also required by C between reading and writing
        // the same stream.
        if (std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(w, 1, 2, f) == 2)
            done = 1;
    }
    // Buffered bytes may reach the file only on closing, so a failure here cancels the success.
    if (std::fclose(f) != 0)
        done = 0;
    return done;
}
