#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "platform/dc.h"
#include "shapecore/vectorize/tracer.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

// The same one-bit picture with its pixels moved out of memory into a
// bitmap object reached through a device context.
GeoBitmap* gdiHolder(const std::vector<std::string>& rows, HDC* dc)
{
    GeoBitmap* b = makeInkBitmap(rows);
    const int32_t width = b->right, height = b->bottom;
    // The positive height makes the section bottom-up, the row order the memory copy already has,
    // so the rows can be moved as one block.
    b->bitmapInfo.header = BITMAPINFOHEADER{40, width, height, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    b->bitmapInfo.colors[1] = RGBQUAD{255, 255, 255, 0};
    b->gdiBitmap = new CBitmap;
    void* bits = nullptr;
    EXPECT_TRUE(b->gdiBitmap->CreateDIBSection(reinterpret_cast<const BITMAPINFO*>(&b->bitmapInfo), DIB_RGB_COLORS,
                                               &bits));
    // One copy is enough because DIB rows are padded to 4 bytes on both sides: a picture 8 pixels
    // wide uses 1 byte of each 4. The source starts bitsOffset bytes into the locked block.
    std::memcpy(bits, static_cast<uint8_t*>(GlobalLock(b->dib)) + b->bitsOffset,
                static_cast<size_t>(b->rowStride) * static_cast<size_t>(height));
    GlobalUnlock(b->dib);
    GlobalFree(b->dib);
    // The block is gone, so the pointer is cleared along with the in-memory mark; from here the
    // pixels can only come from the bitmap object.
    b->dib = nullptr;
    b->pixelsInMemory = 0;
    // The holder stores the address of the caller's HDC, so that variable has to live as long as
    // the holder is used.
    b->deviceContext = dc;
    return b;
}

struct TraceResult {
    std::vector<std::vector<uint8_t>> chains;
    GeoStatus status;
};

// Copies each chain as the chainLength bytes at chainOffset in the one buffer the outlines share.
// The copies must be made before geoTraceFreeChains, and they let two traces be compared
// afterwards.
TraceResult traceAll(const GeoBitmap* b)
{
    TraceResult r;
    r.status = geoTraceChainCodes(b->bottom, b, nullptr, 0, b->right, 0);
    for (int i = 0; i < geoTraceOutlineCount(); ++i) {
        const uint8_t* p = geoTraceChainBuffer() + geoTraceOutlines()[i].chainOffset;
        r.chains.emplace_back(p, p + geoTraceOutlines()[i].chainLength);
    }
    geoTraceFreeChains();
    return r;
}

} // namespace

TEST(Bitmap, FreshHolderDefaults)
{
    GeoBitmap b;
    // Values other than the defaults, so the checks below show that geoBitmapInit overwrites them.
    b.resolution = 7;
    b.pixelKind = 3;
    geoBitmapInit(&b);
    EXPECT_EQ(b.resolution, 300u);
    EXPECT_EQ(b.scale, 1.0);
    EXPECT_EQ(b.bitsPerPixel, 1);
    EXPECT_EQ(b.pixelKind, 1);
    EXPECT_EQ(b.flags, GEO_BMP_IN_MEMORY);
    EXPECT_TRUE(b.swapPath.empty());
    EXPECT_EQ(b.marker, -1);
    EXPECT_EQ(b.pixelsInMemory, 1);
    EXPECT_EQ(b.gdiBitmap, nullptr);
    EXPECT_EQ(b.deviceContext, nullptr);
    int32_t a = geoBitmapNextId();
    EXPECT_EQ(geoBitmapNextId(), a + 1);
}

TEST(Bitmap, LineAccessRoundTripAndRange)
{
    GeoBitmap* b = makeInkBitmap({"#.......", "........", ".......#"});
    uint8_t line[4] = {};
    EXPECT_EQ(geoBitmapReadLine(line, b, 0), GEO_OK); // bottom row
    // The leftmost pixel is the highest bit: '#' in the last of 8 columns gives 0x01, in the first
    // 0x80.
    EXPECT_EQ(line[0], 0x01);
    EXPECT_EQ(geoBitmapReadLine(line, b, 2), GEO_OK); // top row
    EXPECT_EQ(line[0], 0x80);
    // The filler of nines shows that a refused read leaves the caller's buffer alone.
    uint8_t keep[4] = {9, 9, 9, 9};
    EXPECT_EQ(geoBitmapReadLine(keep, b, 3), GEO_BAD_LINE);
    EXPECT_EQ(geoBitmapReadLine(keep, b, -1), GEO_BAD_LINE);
    EXPECT_EQ(keep[0], 9);
    uint8_t w[4] = {0xAA, 0, 0, 0};
    EXPECT_EQ(geoBitmapWriteLine(w, b, 1), GEO_OK);
    EXPECT_EQ(geoBitmapReadLine(line, b, 1), GEO_OK);
    EXPECT_EQ(line[0], 0xAA);
    EXPECT_EQ(geoBitmapWriteLine(w, b, 3), GEO_BAD_LINE);
    geoBitmapFree(b);
}

TEST(Bitmap, InkLevelsByDepthAndKind)
{
    // 1 bit: kind 1 set = 255, other kinds set = 0; span starting mid-byte.
    GeoBitmap* one = makeInkBitmap({"..#.#..."});
    uint8_t lv[8];
    // The span is half open: 2 to 5 covers columns 2, 3 and 4, which hold '#', '.', '#'.
    ASSERT_EQ(geoBitmapReadLevels(0, 2, 5, one, lv), GEO_OK);
    EXPECT_EQ(lv[0], 255);
    EXPECT_EQ(lv[1], 0);
    EXPECT_EQ(lv[2], 255);
    one->pixelKind = 0;
    ASSERT_EQ(geoBitmapReadLevels(0, 2, 4, one, lv), GEO_OK);
    EXPECT_EQ(lv[0], 0);
    EXPECT_EQ(lv[1], 255);
    EXPECT_EQ(geoBitmapReadLevels(1, 0, 1, one, lv), GEO_BAD_LINE);
    one->bitsPerPixel = 2;
    EXPECT_EQ(geoBitmapReadLevels(0, 0, 1, one, lv), GEO_BAD_DEPTH);
    geoBitmapFree(one);

    // 4 bits, grey kind: index 15 -> 0, index 0 -> 255, odd start at the low nibble.
    GeoBitmap* four = makeHolder(3, 1, 4, {}, {{0xF0, 0x70}}, 2);
    ASSERT_EQ(geoBitmapReadLevels(0, 0, 3, four, lv), GEO_OK);
    EXPECT_EQ(lv[0], 0);
    EXPECT_EQ(lv[1], 255);
    EXPECT_EQ(lv[2], 255 - 17 * 7);
    ASSERT_EQ(geoBitmapReadLevels(0, 1, 2, four, lv), GEO_OK);
    EXPECT_EQ(lv[0], 255);
    geoBitmapFree(four);

    // 8 bits through the palette: entry 1 pure green -> 255 - 76.
    GeoBitmap* eight = makeHolder(2, 1, 8, {0, 0, 0, 0, 0, 255, 0, 0}, {{1, 0}}, 0);
    ASSERT_EQ(geoBitmapReadLevels(0, 0, 2, eight, lv), GEO_OK);
    EXPECT_EQ(lv[0], 255 - 76);
    EXPECT_EQ(lv[1], 255);
    // With kind 2 the palette is passed over and the level is 255 - index: index 1 gives 254,
    // where the palette gave 179.
    eight->pixelKind = 2;
    ASSERT_EQ(geoBitmapReadLevels(0, 0, 1, eight, lv), GEO_OK);
    EXPECT_EQ(lv[0], 254);
    geoBitmapFree(eight);

    // 24 bits: pure red -> 102, white -> 0, blue -> 255 - 25.
    GeoBitmap* rgb = makeHolder(3, 1, 24, {}, {{0, 0, 255, 255, 255, 255, 255, 0, 0}}, 0);
    ASSERT_EQ(geoBitmapReadLevels(0, 0, 3, rgb, lv), GEO_OK);
    EXPECT_EQ(lv[0], 102);
    EXPECT_EQ(lv[1], 0);
    EXPECT_EQ(lv[2], 230);
    geoBitmapFree(rgb);
}

namespace {
// Writes a 40 byte header with three 16 bit values, low byte first, at offsets 0, 2 and 4, and
// zeros after them. The first value holds the reference count, with the keep mark in its top bit:
// 0x8001 is a count of 1 that is to be kept.
void writeSwap(const std::string& path, uint16_t first, uint16_t magic1, uint16_t magic2)
{
    std::ofstream f(path, std::ios::binary);
    uint8_t head[40] = {};
    head[0] = first & 0xFF;
    head[1] = first >> 8;
    head[2] = magic1 & 0xFF;
    head[3] = magic1 >> 8;
    head[4] = magic2 & 0xFF;
    head[5] = magic2 >> 8;
    f.write(reinterpret_cast<const char*>(head), 40);
}
} // namespace

TEST(Bitmap, SwapFileReferenceOnFree)
{
    // The process id keeps test runs going on at the same time from sharing the file.
    std::string path = (std::filesystem::temp_directory_path() / ("orvex_swap_" + std::to_string(::getpid()))).string();
    struct Case {
        uint16_t first, magic1, magic2;
        bool survives;
        int32_t countAfter; // -1: not checked
        bool keepAfter;
    } cases[] = {
        {3, 0x1D1D, 0x1D1D, true, 2, false},
        {1, 0x1D1D, 0x1D1D, false, -1, false},
        {0x8001, 0x1D1D, 0x1D1D, true, 0, true},
        {0, 0x1D1D, 0x1D1D, false, -1, false},
        // Not a swap file of ours: never deleted.
        {1, 0x1234, 0x1D1D, true, -1, false},
        {1, 0x1D1D, 0x0000, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Written anew for each case, since freeing the holder lowers the count or deletes the
        // file: 3 becomes 2, 1 deletes it, and 0x8001 drops to 0 but stays because of the keep
        // mark.
        writeSwap(path, c.first, c.magic1, c.magic2);
        GeoBitmap* b = geoBitmapInit(new GeoBitmap);
        b->flags = GEO_BMP_LIBRARY_MADE;
        b->swapPath = path;
        geoBitmapFree(b);
        EXPECT_EQ(std::filesystem::exists(path), c.survives);
        if (c.countAfter >= 0) {
            bool keep = false;
            EXPECT_EQ(geoSwapFileRefCount(path, &keep), c.countAfter);
            EXPECT_EQ(keep, c.keepAfter);
        }
        std::filesystem::remove(path);
    }
    // Starts as true so that the check below proves it is cleared even when there is no file. Here
    // -1 is the real answer for a missing file, unlike the -1 in the table.
    bool keep = true;
    EXPECT_EQ(geoSwapFileRefCount(path, &keep), -1);
    EXPECT_FALSE(keep);
    EXPECT_EQ(geoSwapFileSetRefCount(path, 1), 0);
}

TEST(Bitmap, HolderOverABitmapObjectTracesTheSameOutlines)
{
    CDC dc;
    HDC hdc = &dc;
    std::mt19937 rng(18);
    for (int round = 0; round < 12; ++round) {
        // Widths run from 5 to 64 and heights from 3 to 32, so rows end within a byte as well as
        // on its edge and take 4 or 8 bytes. The fixed seed repeats the same pictures in each run.
        const int w = 5 + static_cast<int>(rng() % 60), h = 3 + static_cast<int>(rng() % 30);
        std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
        for (auto& row : rows)
            for (auto& ch : row)
                ch = rng() % 100 < 45 ? '#' : '.';
        GeoBitmap* memory = makeInkBitmap(rows);
        GeoBitmap* gdi = gdiHolder(rows, &hdc);
        const TraceResult a = traceAll(memory), b = traceAll(gdi);
        EXPECT_EQ(a.status, GEO_OK);
        EXPECT_EQ(b.status, GEO_OK);
        // Two empty results would also compare equal, so there must be outlines to compare.
        EXPECT_FALSE(a.chains.empty());
        EXPECT_EQ(a.chains, b.chains) << "round " << round;
        geoBitmapFree(memory);
        geoBitmapFree(gdi); // deletes the bitmap object (the leak check sees it)
    }
}

TEST(Bitmap, LinesThroughABitmapObject)
{
    CDC dc;
    HDC hdc = &dc;
    GeoBitmap* b = gdiHolder({"#.......", "........", ".......#"}, &hdc);
    uint8_t line[4] = {};
    EXPECT_EQ(geoBitmapReadLine(line, b, 0), GEO_OK);
    EXPECT_EQ(line[0], 0x01);
    const uint8_t w[4] = {0xA5, 0, 0, 0};
    EXPECT_EQ(geoBitmapWriteLine(w, b, 1), GEO_OK);
    EXPECT_EQ(b->gdiBitmap->GetBits()[4], 0xA5);
    EXPECT_EQ(geoBitmapReadLine(line, b, 1), GEO_OK);
    EXPECT_EQ(line[0], 0xA5);

    // Refusals: a line beyond the image, no device context, no bitmap
    // object, a bitmap info of another width. Nothing is copied.
    struct Case {
        int32_t line;
        bool dc, bitmap;
        int32_t infoWidth;
    } cases[] = {{3, true, true, 8}, {-1, true, true, 8}, {0, false, true, 8}, {0, true, false, 8}, {0, true, true, 9}};
    for (const Case& c : cases) {
        b->deviceContext = c.dc ? &hdc : nullptr;
        // Kept aside and put back after each case, because the holder needs the pointer again for
        // the next case and for the release at the end.
        HBITMAP kept = b->gdiBitmap;
        if (!c.bitmap)
            b->gdiBitmap = nullptr;
        b->bitmapInfo.header.biWidth = c.infoWidth;
        uint8_t keep[4] = {9, 9, 9, 9};
        EXPECT_EQ(geoBitmapReadLine(keep, b, c.line), GEO_BAD_LINE);
        EXPECT_EQ(keep[0], 9);
        EXPECT_EQ(geoBitmapWriteLine(keep, b, c.line), GEO_BAD_LINE);
        b->gdiBitmap = kept;
    }
    EXPECT_EQ(b->gdiBitmap->GetBits()[4], 0xA5);
    // Releasing the image clears the pointer but leaves the holder itself, which still has to be
    // freed.
    geoBitmapReleaseImage(b);
    EXPECT_EQ(b->gdiBitmap, nullptr);
    geoBitmapFree(b);
}
