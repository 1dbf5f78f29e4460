/*
 * Runs packed DIB buffers through in-place hole filling, noise cleaning and bitmap-holder
 * creation, then compares results byte by byte. One helper turns text pictures into both input and
 * expected buffers, so a comparison covers header, palette, row padding and pixels together.
 * Refused input must come back unchanged. The last test repeats the filters on random pictures and
 * checks them against the same passes run on a separately built holder.
 */
#include <gtest/gtest.h>

#include <random>

#include "shapecore/vectorize/bitmap_filters.h"
#include "shapecore/vectorize/bmp_util.h"
#include "shapecore/vectorize/dib_bridges.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

// A packed DIB: header of `headerSize` bytes, `entries` palette entries,
// one-bit rows given top first with '#' as set bits.
std::vector<uint8_t> oneBitDib(const std::vector<std::string>& rows, uint32_t headerSize = 40, uint32_t clrUsed = 2,
                               uint32_t entries = 2)
{
    // The first row sets the width for all, so the list must not be empty and no row may be
    // shorter.
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    // Rows are padded to whole 4-byte units: 21 pixels give 52 >> 3 = 6, masked to 4 bytes, and 33
    // pixels give 8.
    const int stride = ((w + 31) >> 3) & ~3;
    // Zero filling fixes the palette, the padding bits and any header bytes past the first 40,
    // which keeps whole-buffer comparisons meaningful.
    std::vector<uint8_t> dib(headerSize + 4 * entries + static_cast<size_t>(stride * h), 0);
    GeoDibHeader hd;
    hd.size = headerSize;
    hd.width = w;
    hd.height = h;
    hd.bitCount = 1;
    hd.clrUsed = clrUsed;
    std::memcpy(dib.data(), &hd, 40);
    uint8_t* rowsStart = dib.data() + headerSize + 4 * entries;
    // Rows are stored bottom-up, so text row 0 goes last. The leftmost pixel is the high bit: x =
    // 10 sets 0x20 in byte 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                rowsStart[(h - 1 - y) * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return dib;
}

} // namespace

TEST(DibBridges, HoleFillingInPlaceWithAnyHeaderSize)
{
    const std::vector<std::string> in = {"#####", "#####", "##.##", "#####", "#####"};
    for (uint32_t headerSize : {40u, 108u, 124u}) {
        // A used-colour count of 0 stands for the full two entries at one bit, so the rows start
        // at the same offset in both cases.
        for (uint32_t clrUsed : {0u, 2u}) {
            // The sums 40, 42, 108, 110, 124 and 126 are all different, so one number identifies
            // the failing combination.
            SCOPED_TRACE(headerSize + clrUsed);
            std::vector<uint8_t> dib = oneBitDib(in, headerSize, clrUsed);
            std::vector<uint8_t> header(dib.begin(), dib.begin() + headerSize + 8);
            ASSERT_TRUE(geoBmpHoleFillingDib(dib.data(), dib.size(), nullptr));
            EXPECT_EQ(dib, oneBitDib({"#####", "#####", "#####", "#####", "#####"}, headerSize, clrUsed));
            EXPECT_TRUE(std::equal(header.begin(), header.end(), dib.begin()));
        }
    }
    // A rectangle whose shrunk inside misses the hole leaves it.
    std::vector<uint8_t> dib = oneBitDib(in);
    const int32_t rect[4] = {0, 0, 3, 5}; // columns 1..1 only
    ASSERT_TRUE(geoBmpHoleFillingDib(dib.data(), dib.size(), rect));
    EXPECT_EQ(dib, oneBitDib(in));
    std::vector<uint8_t> noisy = oneBitDib({".....", ".....", "..#..", ".....", "....."});
    ASSERT_TRUE(geoBmpNoiseCleaningDib(noisy.data(), noisy.size(), nullptr));
    EXPECT_EQ(noisy, oneBitDib({".....", ".....", ".....", ".....", "....."}));
}

TEST(DibBridges, RefusedDibs)
{
    std::vector<uint8_t> good = oneBitDib({"##", "##"});
    struct Case {
        const char* name;
        size_t offset; // byte to change in the header (or the length cut)
        uint32_t value;
        bool cut;
    } cases[] = {
        {"compressed", 16, 1, false},
        {"depth 2", 14, 2, false},
        {"header size 12", 0, 12, false},
        {"truncated rows", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dib = good;
        size_t bytes = dib.size();
        // Only the length passed on shrinks, here from 56 to 55; the buffer itself stays whole.
        if (c.cut)
            bytes -= 1;
        else if (c.offset == 14)
            dib[14] = static_cast<uint8_t>(c.value);
        else
            std::memcpy(dib.data() + c.offset, &c.value, 4);
        std::vector<uint8_t> before = dib;
        EXPECT_EQ(geoBitmapFromDib(dib.data(), bytes, 1), nullptr);
        EXPECT_FALSE(geoBmpHoleFillingDib(dib.data(), bytes, nullptr));
        EXPECT_EQ(dib, before);
    }
    EXPECT_FALSE(geoBmpHoleFillingDib(nullptr, 0, nullptr));
}

TEST(DibBridges, HolderFromDeeperDibs)
{
    // 8 bits with a used-colour count of 0: 256 palette entries before the rows.
    const size_t entries = 256;
    std::vector<uint8_t> dib(40 + 4 * entries + 4, 0);
    GeoDibHeader h;
    h.width = 2;
    h.height = 1;
    h.bitCount = 8;
    std::memcpy(dib.data(), &h, 40);
    // The first pixel, right after the palette, gets index 7; it reads back below as 248, which is
    // 255 - 7.
    dib[40 + 4 * entries] = 7;
    GeoBitmap* b = geoBitmapFromDib(dib.data(), dib.size(), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bitsOffset, 40u + 4 * entries);
    EXPECT_EQ(b->pixelKind, 2);
    EXPECT_EQ(b->resolution, 1u); // never 0
    uint8_t lv[2];
    ASSERT_EQ(geoBitmapReadLevels(0, 0, 2, b, lv), GEO_OK);
    EXPECT_EQ(lv[0], 248);
    EXPECT_FALSE(geoBmpHoleFillingDib(dib.data(), dib.size(), nullptr)); // not one bit per pixel
    geoBitmapFree(b);
}

TEST(DibBridges, BmpUtilMatchesThePassesBitForBit)
{
    // Random one-bit pictures through CKBmpUtil (length from the header,
    // rectangle rows from the top) against the passes run on a holder over
    // the same rectangle shrunk by one pixel.
    std::mt19937 rng(7);
    // Density, filter and rectangle use repeat every 12 rounds, so each combination is met with at
    // least two different pictures.
    for (int round = 0; round < 24; ++round) {
        std::vector<std::string> rows(12, std::string(21, '.'));
        const int density = round % 2 == 0 ? 25 : 75;
        for (auto& r : rows)
            for (char& c : r)
                if (static_cast<int>(rng() % 100) < density)
                    c = '#';
        const bool holes = round % 4 < 2;
        const bool withRect = round % 3 != 0;
        CRect rect(2, 3, 17, 12); // columns 3..15, rows 4..10 change at most
        std::vector<uint8_t> dib = oneBitDib(rows);
        ASSERT_TRUE(holes ? CKBmpUtil::bmpHoleFilling(dib.data(), withRect ? &rect : nullptr)
                          : CKBmpUtil::bmpNoiseCleaning(dib.data(), withRect ? &rect : nullptr));
        GeoBitmap* b = makeInkBitmap(rows);
        // The end bounds are exclusive: without a rectangle the 21 by 12 picture keeps its
        // one-pixel border, leaving columns 1..19 and rows 1..10.
        const int x0 = withRect ? 3 : 1, x1 = withRect ? 16 : 20, y0 = withRect ? 4 : 1, y1 = withRect ? 11 : 11;
        ASSERT_EQ(holes ? geoBmpHoleFilling(b, x0, x1, y0, y1) : geoBmpNoiseCleaning(b, x0, x1, y0, y1), GEO_OK);
        const std::vector<std::string> expected = rowsOf(b);
        geoBitmapFree(b);
        EXPECT_EQ(dib, oneBitDib(expected)) << round;
    }
    std::vector<uint8_t> deep = oneBitDib({"##", "##"});
    deep[14] = 8;
    EXPECT_FALSE(CKBmpUtil::bmpHoleFilling(deep.data(), nullptr));
    EXPECT_FALSE(CKBmpUtil::bmpNoiseCleaning(nullptr, nullptr));
}
