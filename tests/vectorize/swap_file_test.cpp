// The swap-file road of bitmap holders: files written here, read back
// through tiles, one row at a time and through the band cache, and the
// working copy made from a holder whose pixels are in its swap file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/swap_file.h"
#include "shapecore/vectorize/working_copy.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

// Builds random images, stores them in swap files and checks that what comes back matches the
// source bytes or an in-memory holder of the same image. The helpers make the rows and two kinds
// of holder: one with its pixels in a DIB, one that knows only the path of its file. Rows are
// stored bottom-up while rectangles and tiles count from the top, so the comparisons flip the row
// index. The tests go from plain rectangle reads and writes to levels, the band cache and working
// copies, and end with damaged and absent files. Files are placed under the directory named by
// ORVEX_HOME.
std::string swapPath(const std::string& name) { return std::string(std::getenv("ORVEX_HOME")) + "/" + name; }

// Random rows (bottom-up, `stride` bytes each) of a width x height image.
std::vector<uint8_t> randomRows(int width, int height, int bits, int& stride, unsigned seed)
{
    // Rounds the row up to whole 4-byte units: 600 one-bit pixels need 75 bytes and get 76. The
    // caller receives the result through the reference and needs it to find rows.
    stride = ((width * bits + 31) >> 3) & ~3;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * static_cast<size_t>(height));
    // A fixed seed gives the same bytes on each run, so a failing pixel can be reproduced.
    std::mt19937 rng(seed);
    for (auto& b : rows)
        b = static_cast<uint8_t>(rng());
    return rows;
}

// A holder over the same rows in memory.
GeoBitmap* memoryHolder(int width, int height, int bits, const std::vector<uint8_t>& palette,
                        const std::vector<uint8_t>& rows, int stride, uint16_t kind)
{
    std::vector<std::vector<uint8_t>> top;
    for (int y = 0; y < height; ++y) {
        // Turns the bottom-up rows into the top-first list makeHolder takes; for y = 0 this is the
        // last stored row.
        const uint8_t* r = rows.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride);
        top.emplace_back(r, r + stride);
    }
    return makeHolder(width, height, bits, palette, top, kind);
}

// Describes the image without touching the file, so a holder can be built over a missing one. No
// palette is passed in either: the level test compares against a palette image, so the colours
// have to come from the file. The caller releases the holder with geoBitmapFree.
GeoBitmap* swapHolder(const std::string& path, int width, int height, int bits, uint16_t kind)
{
    GeoBitmap* b = geoBitmapInit(new GeoBitmap);
    b->right = width;
    b->bottom = height;
    b->bitsPerPixel = static_cast<int16_t>(bits);
    b->pixelKind = kind;
    b->pixelsInMemory = 0;
    b->flags = 0;
    b->swapPath = path;
    return b;
}

} // namespace

TEST(SwapFile, RectanglesReadBackAcrossTiles)
{
    // 600 x 300 pixels: 3 x 2 tiles, the last column and row of tiles cut.
    struct Case {
        int bits;
        // Left, top, right, bottom, with right and bottom exclusive. Most cases straddle the tile
        // edges at 256 or 512: {255, 0, 257, 300} takes one pixel column from each side of x =
        // 256, and {100, 40, 513, 41} reaches a single pixel into the third column of tiles.
        int32_t rect[4];
    } cases[] = {
        {1, {0, 0, 600, 300}}, {1, {248, 250, 520, 262}}, {1, {512, 299, 600, 300}},
        {8, {255, 0, 257, 300}}, {8, {3, 17, 599, 290}}, {24, {250, 250, 262, 262}}, {4, {100, 40, 513, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        int stride = 0;
        const std::vector<uint8_t> rows = randomRows(600, 300, c.bits, stride, static_cast<unsigned>(c.bits));
        const std::string path = swapPath("rect.swp");
        ASSERT_EQ(geoSwapFileCreate(path, static_cast<int16_t>(c.bits), {}, 600, 300, rows.data(), stride), GEO_OK);
        GeoSwapFile* h = nullptr;
        ASSERT_EQ(geoSwapFileOpen(path, &h), GEO_OK);
        EXPECT_EQ(h->columns, 3);
        EXPECT_EQ(h->rows, 2);
        // Tiles are numbered row by row, so 5 is row 1, column 2: it starts at 2 x 256 = 512 and
        // its bottom is cut from 512 to 300.
        EXPECT_EQ(h->tiles[5].left, 512);
        EXPECT_EQ(h->tiles[5].bottom, 300);
        const int32_t* r = c.rect;
        const int32_t width = r[2] - r[0], height = r[3] - r[1];
        // The same 4-byte rounding for the rectangle's own width: 12 pixels of 24 bits take 36
        // bytes.
        const int32_t step = ((width * c.bits + 31) >> 3) & ~3;
        std::vector<uint8_t> data(static_cast<size_t>(step) * static_cast<size_t>(height), 0);
        ASSERT_EQ(geoSwapFileReadRect(h, r, step, data.data()), GEO_OK);
        // Every pixel as in the source: data row 0 is the rectangle's bottom row.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; x += 1) {
                const int32_t sx = r[0] + x, sy = r[1] + y;
                const uint8_t* src = rows.data() + static_cast<size_t>(299 - sy) * static_cast<size_t>(stride);
                const uint8_t* dst = data.data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(step);
                // Positions are counted in bits from the start of the row, so one loop serves all
                // the depths from 1 to 24.
                const int64_t sb = static_cast<int64_t>(sx) * c.bits, db = static_cast<int64_t>(x) * c.bits;
                for (int k = 0; k < c.bits; ++k) {
                    // The leftmost pixel sits in the highest bit of a byte: bit 9 of a row is in
                    // byte 1, shifted down by 6.
                    const int sbit = (src[(sb + k) >> 3] >> (7 - ((sb + k) & 7))) & 1;
                    const int dbit = (dst[(db + k) >> 3] >> (7 - ((db + k) & 7))) & 1;
                    ASSERT_EQ(sbit, dbit) << x << "," << y;
                }
            }
        geoSwapFileClose(h);
        // Closing takes the handle by reference and clears it.
        EXPECT_EQ(h, nullptr);
        ::unlink(path.c_str());
    }
}

TEST(SwapFile, WriteRectChangesOnlyItsPixels)
{
    int stride = 0;
    const std::vector<uint8_t> rows = randomRows(520, 270, 8, stride, 3);
    const std::string path = swapPath("write.swp");
    ASSERT_EQ(geoSwapFileCreate(path, 8, {}, 520, 270, rows.data(), stride), GEO_OK);
    GeoSwapFile* h = nullptr;
    ASSERT_EQ(geoSwapFileOpen(path, &h), GEO_OK);
    const int32_t patch[4] = {250, 200, 300, 263}; // four tiles, none whole
    // The patch is 50 pixels wide, padded to 52 bytes a row, and 63 rows high.
    std::vector<uint8_t> ones(static_cast<size_t>(52 * 63), 0xAB);
    ASSERT_EQ(geoSwapFileWriteRect(h, patch, 52, ones.data()), GEO_OK);
    const int32_t all[4] = {0, 0, 520, 270};
    std::vector<uint8_t> back(static_cast<size_t>(stride) * 270);
    ASSERT_EQ(geoSwapFileReadRect(h, all, stride, back.data()), GEO_OK);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 520; ++x) {
            const size_t at = static_cast<size_t>(269 - y) * static_cast<size_t>(stride) + static_cast<size_t>(x);
            const bool inPatch = x >= 250 && x < 300 && y >= 200 && y < 263;
            ASSERT_EQ(back[at], inPatch ? 0xAB : rows[at]) << x << "," << y;
        }
    geoSwapFileClose(h);
    ::unlink(path.c_str());
}

TEST(SwapFile, LevelsThroughTheFileAndTheBandCache)
{
    // An 8-bit palette image of 300 x 1100 pixels: levels read through the
    // file, with and without the band cache, equal those of the same image
    // in memory.
    std::vector<uint8_t> palette;
    // Entries are blue, green, red, 0; entry 10 is 10, 245, 5.
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i / 2), 0});
    int stride = 0;
    const std::vector<uint8_t> rows = randomRows(300, 1100, 8, stride, 11);
    const std::string path = swapPath("levels.swp");
    ASSERT_EQ(geoSwapFileCreate(path, 8, palette, 300, 1100, rows.data(), stride), GEO_OK);
    GeoBitmap* mem = memoryHolder(300, 1100, 8, palette, rows, stride, 0);
    GeoBitmap* swp = swapHolder(path, 300, 1100, 8, 0);
    std::vector<uint8_t> a(300), b(300);
    // Rows 255 and 256 lie on either side of a tile edge, and 1099 is the last row, in the cut
    // bottom tiles.
    for (int32_t row : {0, 255, 256, 700, 1099}) {
        ASSERT_EQ(geoBitmapReadLevels(row, 3, 297, mem, a.data()), GEO_OK);
        ASSERT_EQ(geoBitmapReadLevels(row, 3, 297, swp, b.data()), GEO_OK);
        // Both buffers start zeroed and receive the same columns, so the whole vectors can be
        // compared.
        EXPECT_EQ(a, b) << row;
    }
    // The cache over rows 0..1000: row 700 loads the band 512..767; row
    // 1000 lies outside the window.
    const int32_t window[4] = {0, 0, 300, 1000};
    ASSERT_EQ(geoBandCacheOpen(swp, window), GEO_OK);
    ASSERT_NE(swp->bandCache, nullptr);
    ASSERT_EQ(geoBitmapReadLevels(700, 0, 300, swp, b.data()), GEO_OK);
    // 700 / 256 = 2, so the band starts at 2 x 256 = 512; its bottom, 768, is exclusive.
    EXPECT_EQ(swp->bandCache->bandTop, 512);
    EXPECT_EQ(swp->bandCache->bandBottom, 768);
    ASSERT_EQ(geoBitmapReadLevels(700, 0, 300, mem, a.data()), GEO_OK);
    EXPECT_EQ(a, b);
    ASSERT_EQ(geoBitmapReadLevels(999, 10, 20, swp, b.data()), GEO_OK);
    EXPECT_EQ(swp->bandCache->bandTop, 768);
    // The band from 768 would reach 1024 but stops at the window's bottom.
    EXPECT_EQ(swp->bandCache->bandBottom, 1000);
    // The image does have a row 1000, but with a cache open a row outside its window is refused
    // rather than read from the file.
    EXPECT_EQ(geoBitmapReadLevels(1000, 0, 300, swp, b.data()), GEO_NOT_FOUND);
    // A second open closes the first and fails.
    EXPECT_EQ(geoBandCacheOpen(swp, window), GEO_NOT_FOUND);
    EXPECT_EQ(swp->bandCache, nullptr);
    // In-memory holders have no cache to open.
    EXPECT_EQ(geoBandCacheOpen(mem, window), GEO_OK);
    EXPECT_EQ(mem->bandCache, nullptr);
    geoBitmapFree(mem);
    geoBitmapFree(swp); // the only reference: the file goes
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(SwapFile, WorkingCopyFromTheSwapFile)
{
    // An 8-bit grey image kept in a swap file gives the same one-bit working
    // copy as the image in memory.
    int stride = 0;
    std::vector<uint8_t> rows = randomRows(280, 270, 8, stride, 5);
    // Leaves only 0 and 255, so no pixel has a middle grey when the copy is reduced to one bit.
    for (auto& v : rows)
        v = v < 128 ? 0 : 255;
    const std::string path = swapPath("copy.swp");
    ASSERT_EQ(geoSwapFileCreate(path, 8, {}, 280, 270, rows.data(), stride), GEO_OK);
    GeoBitmap* mem = memoryHolder(280, 270, 8, {}, rows, stride, 2);
    GeoBitmap* swp = swapHolder(path, 280, 270, 8, 2);
    // The second rectangle is small but crosses both x = 256 and y = 256.
    const std::vector<std::vector<int32_t>> rects = {{0, 280, 0, 270}, {250, 262, 3, 258}}; // x0, x1, y0, y1
    for (const std::vector<int32_t>& r : rects) {
        GeoBitmap *ca = nullptr, *cb = nullptr;
        ASSERT_EQ(geoMakeWorkingCopy(r[0], r[1], r[2], r[3], mem, &ca), GEO_OK);
        ASSERT_EQ(geoMakeWorkingCopy(r[0], r[1], r[2], r[3], swp, &cb), GEO_OK);
        // A cache left open here would make a later geoBandCacheOpen on this holder fail.
        EXPECT_EQ(swp->bandCache, nullptr);
        // Sized from the first copy's stride for both lines; whole lines are compared, padding
        // included.
        std::vector<uint8_t> la(static_cast<size_t>(ca->rowStride)), lb(la.size());
        for (int32_t line = 0; line < ca->bottom; ++line) {
            ASSERT_EQ(geoBitmapReadLine(la.data(), ca, line), GEO_OK);
            ASSERT_EQ(geoBitmapReadLine(lb.data(), cb, line), GEO_OK);
            ASSERT_EQ(la, lb) << line;
        }
        geoBitmapFree(ca);
        geoBitmapFree(cb);
    }
    geoBitmapFree(mem);
    // Freeing the last reference also removes the file, so no unlink follows.
    geoBitmapFree(swp);
}

TEST(SwapFile, RefusedFiles)
{
    int stride = 0;
    const std::vector<uint8_t> rows = randomRows(10, 10, 1, stride, 1);
    const std::string path = swapPath("bad.swp");
    ASSERT_EQ(geoSwapFileCreate(path, 1, {}, 10, 10, rows.data(), stride), GEO_OK);
    std::string bytes;
    {
        // The inner block closes the stream before the file is rewritten below.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        size_t at;     // byte changed, or the length cut to
        char value;
        bool cut;
    } cases[] = {
        {"magic at 4", 4, 0, false},
        {"depth 3", 18, 3, false},
        {"table cut short", 60, 0, true},
        {"tile rows wrong", 40 + 28, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the good bytes, so only one thing is wrong at a time.
        std::string b = bytes;
        if (c.cut)
            b.resize(c.at);
        else
            b[c.at] = c.value;
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is opened again. Truncating matters for the cut case, where an old tail would otherwise
        // remain.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << b;
        // A non-null start value shows that a failed open clears the handle itself.
        GeoSwapFile* h = reinterpret_cast<GeoSwapFile*>(1);
        EXPECT_EQ(geoSwapFileOpen(path, &h), GEO_FILE_ERROR);
        EXPECT_EQ(h, nullptr);
    }
    GeoSwapFile* h = nullptr;
    EXPECT_EQ(geoSwapFileOpen(swapPath("missing.swp"), &h), GEO_FILE_ERROR);
    // A holder over a missing file reads no levels.
    GeoBitmap* swp = swapHolder(swapPath("missing.swp"), 10, 10, 1, 1);
    uint8_t out[10];
    // The holder was built without complaint; the missing file shows up only when levels are read.
    EXPECT_EQ(geoBitmapReadLevels(0, 0, 10, swp, out), GEO_FILE_ERROR);
    geoBitmapFree(swp);
    ::unlink(path.c_str());
}
