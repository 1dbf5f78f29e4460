/*
 * Checks geoMakeWorkingCopy(), which turns a pixel rectangle of a grey image into a separate
 * one-bit bitmap with two pixels per source pixel in each direction. Sources are built from
 * palette indices, and the results are compared as record fields and DIB bytes or as rows of text.
 * The copy and its source are freed separately by the caller.
 */
#include <gtest/gtest.h>

#include "shapecore/vectorize/working_copy.h"
#include "tests/vectorize/test_bitmaps.h"

namespace {

// An 8-bit grey holder (index = 255 - ink level), rows top first.
GeoBitmap* greyImage(const std::vector<std::vector<uint8_t>>& indices)
{
    return makeHolder(static_cast<int>(indices[0].size()), static_cast<int>(indices.size()), 8, {}, indices, 2);
}

} // namespace

TEST(WorkingCopy, RecordAndHeader)
{
    GeoBitmap* src = greyImage({{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}});
    src->resolution = 10;
    src->originY = 0.3;
    GeoBitmap* copy = nullptr;
    // Columns 1 to 3 and rows 1 to 2 are 3 x 2 pixels, doubled to 6 x 4. Six one-bit pixels fit a
    // 4-byte stride, so the image takes 16 bytes.
    ASSERT_EQ(geoMakeWorkingCopy(1, 4, 1, 3, src, &copy), GEO_OK);
    EXPECT_EQ(copy->right, 6);
    EXPECT_EQ(copy->bottom, 4);
    EXPECT_EQ(copy->rowStride, 4);
    EXPECT_EQ(copy->resolution, 20u);
    EXPECT_EQ(copy->bitsOffset, 48u);
    EXPECT_EQ(copy->flags, GEO_BMP_LIBRARY_MADE | GEO_BMP_IN_MEMORY);
    // The origin moves with the cut by one source pixel, 1 / 10: right to 0.1 and from 0.3 to 0.2.
    // In binary 0.3 - 0.1 is not exactly 0.2, hence the comparison within a few last places.
    EXPECT_DOUBLE_EQ(copy->originX, 0.1);
    EXPECT_DOUBLE_EQ(copy->originY, 0.2);
    EXPECT_NE(copy->id, src->id);
    const auto* base = static_cast<const uint8_t*>(GlobalLock(copy->dib));
    GeoDibHeader h;
    std::memcpy(&h, base, 40);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 6);
    EXPECT_EQ(h.height, 4);
    EXPECT_EQ(h.bitCount, 1);
    EXPECT_EQ(h.sizeImage, 16u);
    EXPECT_EQ(h.xPelsPerMeter, 393);
    EXPECT_EQ(h.clrUsed, 2u);
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(base + 40, palette, 8), 0);
    GlobalUnlock(copy->dib);
    geoBitmapFree(copy);
    geoBitmapFree(src);
}

TEST(WorkingCopy, SubPixelThresholds)
{
    // Level 128 throughout sums to 25 x 128 = 3200 and stays clear, while 129 gives 3225 and is
    // set. That margin is only 25, so the set pixels along the border show that places outside the
    // image do not count as white.
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> indices;
        std::vector<std::string> out;
    } cases[] = {
        {"black pixel on white", {{255, 255, 255}, {255, 0, 255}, {255, 255, 255}},
         {"......", "......", "..##..", "..##..", "......", "......"}},
        {"level 128 all round: 3200 is not above", {{127, 127, 127}, {127, 127, 127}, {127, 127, 127}},
         {"......", "......", "......", "......", "......", "......"}},
        {"level 129 all round", {{126, 126, 126}, {126, 126, 126}, {126, 126, 126}},
         {"######", "######", "######", "######", "######", "######"}},
        // Level 200 beside black: 5 x 255 + 13 x 200 = 3875 on the black side,
        // 2600 on the other.
        {"grey next to black", {{255, 255, 255}, {0, 55, 255}, {255, 255, 255}},
         {"......", "......", "###...", "###...", "......", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoBitmap* src = greyImage(c.indices);
        GeoBitmap* copy = nullptr;
        ASSERT_EQ(geoMakeWorkingCopy(0, 3, 0, 3, src, &copy), GEO_OK);
        EXPECT_EQ(rowsOf(copy), c.out);
        geoBitmapFree(copy);
        geoBitmapFree(src);
    }
}

TEST(WorkingCopy, RefusedRectangles)
{
    GeoBitmap* src = greyImage({{0, 0}});
    // The non-null start value shows that the refusal itself clears the output; it is never
    // dereferenced. The source is 2 pixels wide, so end column 3 is out of range.
    GeoBitmap* copy = reinterpret_cast<GeoBitmap*>(1);
    EXPECT_EQ(geoMakeWorkingCopy(0, 3, 0, 1, src, &copy), GEO_BAD_ARG);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(geoMakeWorkingCopy(1, 1, 0, 1, src, &copy), GEO_BAD_ARG);
    geoBitmapFree(src);
}
