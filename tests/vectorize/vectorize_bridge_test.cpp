/*
 * Runs small hand-made DIBs through CKCompound::vectorize() and compares the resulting paths with
 * figures in drawing units. dibOf() packs a text picture into header, palette and bits, and
 * summarise() reduces the returned compound to path count, colour, bounds and area. One test
 * varies palette, scale and clip around a 3x2 block; the other covers input that must give a null
 * result. The returned compound belongs to the caller, which deletes it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kernel/kernel_fixture.h"
#include "shapecore/kernel/element_bridges.h"
#include "shapecore/kernel/smoothing_para.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/lists.h"
#include "shapecore/model/path.h"
#include "shapecore/vectorize/bitmap.h"
#include "shapecore/vectorize/vectorize_bridge.h"

namespace {

using VectorizeBridge = KernelTest;

// A packed one-bit DIB, rows given top first; '#' is a set bit. `palette`
// holds entries 0 and 1 (blue, green, red, spare).
std::vector<uint8_t> dibOf(const std::vector<std::string>& rows, std::vector<uint8_t> palette)
{
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    // Rows are padded to a multiple of four bytes: width 6 gives 37 >> 3 = 4, and width 33 gives
    // 8.
    const int stride = ((w + 31) >> 3) & ~3;
    std::vector<uint8_t> dib(40 + 8 + static_cast<size_t>(stride * h), 0);
    GeoDibHeader hd;
    hd.size = 40;
    hd.width = w;
    hd.height = h;
    hd.bitCount = 1;
    std::memcpy(dib.data(), &hd, 40);
    std::memcpy(dib.data() + 40, palette.data(), 8);
    // The bits follow the 40-byte header and the 8 bytes of palette. With a positive height the
    // bottom row is stored first, so picture row 0 goes into the last stride. The leftmost pixel
    // is the top bit of its byte: x = 9 sets 0x40 in byte 1.
    uint8_t* bits = dib.data() + 48;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                bits[(h - 1 - y) * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return dib;
}

const std::vector<uint8_t> kWhiteBlack = {255, 255, 255, 0, 0, 0, 0, 0}; // set bits dark
const std::vector<uint8_t> kBlackWhite = {0, 0, 0, 0, 255, 255, 255, 0}; // set bits light

// The bounds start inverted so that the first point replaces them; without paths they stay that
// way. colour is that of the last path seen.
struct Traced {
    int paths = 0;
    double area = 0; // sum of absolute path areas
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    int colour = -1;
};

// Only reads the compound, which stays with the caller. The cast is unchecked, so each child has
// to be a CKPath.
Traced summarise(CKCompound* c)
{
    Traced t;
    CKObList* list = c->getChildElementList();
    for (POSITION pos = list != nullptr ? list->GetHeadPosition() : nullptr; pos != nullptr;) {
        auto* path = static_cast<CKPath*>(list->GetNext(pos));
        ++t.paths;
        t.colour = path->getColorIndex();
        // The GeoPath made here belongs to this loop and is freed at the end of each pass.
        GeoPath* g = geoPathFromElement(path, nullptr, 0);
        EXPECT_NE(g, nullptr);
        if (g == nullptr)
            continue;
        double a = 0;
        // Shoelace sum over consecutive points. No edge is added from the last point to the first,
        // and the last point is not tested for the bounds, so the path has to repeat its first
        // point at the end.
        for (int32_t i = 0; i + 1 < g->pointCount; ++i) {
            const GeoPathPoint &p = g->points[i], &q = g->points[i + 1];
            a += p.x * q.y - q.x * p.y;
            t.minX = std::min(t.minX, p.x);
            t.maxX = std::max(t.maxX, p.x);
            t.minY = std::min(t.minY, p.y);
            t.maxY = std::max(t.maxY, p.y);
        }
        // The absolute value is taken per path, so a separate hole path would add to the total
        // instead of reducing it.
        t.area += std::fabs(a) / 2;
        geoFreePath(&g);
    }
    return t;
}

} // namespace

TEST_F(VectorizeBridge, PolygonModeMapsPixelsOntoTheImageRectangle)
{
    // A 3x2 block at columns 1..3, rows 1..2 of a 6x4 image.
    const std::vector<std::string> picture = {"......", ".###..", ".###..", "......"};
    const std::vector<std::string> negative = {"######", "#...##", "#...##", "######"};
    // image and clip share the drawing's units, with y growing downward from the image's top. In
    // the scaled case 12 units over 6 columns make 2 per pixel, so the block covers x 10 + 2 = 12
    // to 10 + 8 = 18 and y 22 to 26, an area of 6 * 4 = 24.
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
        CKRect image, clip;
        double minX, maxX, minY, maxY, area;
    } cases[] = {
        {"one unit per pixel", dibOf(picture, kWhiteBlack), {0, 0, 6, 4}, {0, 0, 6, 4}, 1, 4, 1, 3, 6},
        // The common black-then-white palette: clear bits are the ink.
        {"palette order", dibOf(negative, kBlackWhite), {0, 0, 6, 4}, {0, 0, 6, 4}, 1, 4, 1, 3, 6},
        // Two units per pixel, shifted: half a pixel per unit rounds to 1.
        {"scaled", dibOf(picture, kWhiteBlack), {10, 20, 22, 28}, {10, 20, 22, 28}, 12, 18, 22, 26, 24},
        // 0.01 pixel per unit would round to resolution 0.
        {"large rectangle", dibOf(picture, kWhiteBlack), {0, 0, 600, 400}, {0, 0, 600, 400}, 100, 400, 100, 300,
         60000},
        // Columns 0..1 only.
        {"clip columns", dibOf(picture, kWhiteBlack), {0, 0, 6, 4}, {0, 0, 2, 4}, 1, 2, 1, 3, 2},
        // Rows counted from the image rectangle's top: row 1 only.
        {"clip rows", dibOf(picture, kWhiteBlack), {0, 0, 6, 4}, {0, 0, 6, 2}, 1, 4, 1, 2, 3},
    };
    CKVectorizingPara para;
    para.setTolerance(0);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKCompound* out = CKCompound::vectorize(c.dib.data(), &para, c.image, c.clip, 5);
        // Fatal, since summarise() calls into the compound at once.
        ASSERT_NE(out, nullptr);
        Traced t = summarise(out);
        EXPECT_EQ(t.paths, 1);
        EXPECT_EQ(t.colour, 5);
        EXPECT_NEAR(t.minX, c.minX, 1e-9);
        EXPECT_NEAR(t.maxX, c.maxX, 1e-9);
        EXPECT_NEAR(t.minY, c.minY, 1e-9);
        EXPECT_NEAR(t.maxY, c.maxY, 1e-9);
        EXPECT_NEAR(t.area, c.area, 1e-9);
        delete out;
    }
}

TEST_F(VectorizeBridge, RefusedInput)
{
    std::vector<uint8_t> dib = dibOf({"##", "##"}, kWhiteBlack);
    CKVectorizingPara para;
    para.setTolerance(0);
    // inverted has a top greater than its bottom, and empty has no width.
    CKRect image(0, 0, 2, 2), inverted(0, 2, 2, 0), empty(0, 0, 0, 2);
    EXPECT_EQ(CKCompound::vectorize(nullptr, &para, image, image, 1), nullptr);
    EXPECT_EQ(CKCompound::vectorize(dib.data(), &para, inverted, image, 1), nullptr);
    EXPECT_EQ(CKCompound::vectorize(dib.data(), &para, empty, image, 1), nullptr);
    std::vector<uint8_t> compressed = dib;
    // Byte 16 is the low byte of the header's compression field, and 1 marks run-length coded
    // bits. The change goes into a copy, so that dib can still be measured at the end: 40 + 8 + 2
    // rows of 4 bytes = 56.
    compressed[16] = 1;
    EXPECT_EQ(geoDibByteLength(compressed.data()), 0u);
    EXPECT_EQ(CKCompound::vectorize(compressed.data(), &para, image, image, 1), nullptr);
    EXPECT_EQ(geoDibByteLength(dib.data()), dib.size());
}
