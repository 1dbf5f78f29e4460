// The bitmap engraver: the readers of every depth, binary rows of 1-bit
// palettes, grey runs, the threshold matrix and dither bands, and clipping
// by inset paths (grey pieces keep their value).
#include <gtest/gtest.h>

#include "orvex/document/bitmap.h"
#include "orvex/jobs/bmp_engraver.h"
#include "platform/dib.h"
#include "platform/message_box.h"
#include "platform/path_map.h"
#include "scan_shapes.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"
#include "support/picture_dose.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A packed DIB of w x h pixels, rows given top row first as raw bytes
// (padded here), with the palette entries (B, G, R) and, for 16 bits with
// masks, the three channel masks.
CKBitmap* makeBitmap(int w, int h, int bits, const std::vector<std::vector<uint8_t>>& rowsTop,
                     const std::vector<std::array<uint8_t, 3>>& palette, double mmW, double mmH,
                     const std::vector<uint32_t>& masks = {})
{
    const size_t stride = ((static_cast<size_t>(bits) * static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t table = masks.empty() ? palette.size() * 4 : masks.size() * 4;
    const size_t size = 40 + table + stride * static_cast<size_t>(h);
    auto* block = new BYTE[size]();
    BITMAPINFOHEADER header{40, w, h, 1, static_cast<WORD>(bits), masks.empty() ? BI_RGB : BI_BITFIELDS, 0, 0, 0,
                            static_cast<DWORD>(palette.size()), 0};
    std::memcpy(block, &header, 40);
    BYTE* at = block + 40;
    for (const auto& entry : palette) {
        at[0] = entry[0];
        at[1] = entry[1];
        at[2] = entry[2];
        at += 4;
    }
    for (uint32_t mask : masks) {
        std::memcpy(at, &mask, 4);
        at += 4;
    }
    for (int r = 0; r < h; ++r)
        std::memcpy(at + stride * static_cast<size_t>(h - 1 - r), rowsTop[static_cast<size_t>(r)].data(),
                    std::min(stride, rowsTop[static_cast<size_t>(r)].size()));
    return new CKBitmap(0, CString(L"t"), static_cast<int>(size), block, mmW, mmH, CKPoint(0, 0));
}

std::vector<std::array<uint8_t, 3>> greyPalette()
{
    std::vector<std::array<uint8_t, 3>> p;
    for (int i = 0; i < 256; ++i)
        p.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    return p;
}

CKBitmap* uniform8(int w, int h, uint8_t v, double mmW, double mmH)
{
    return makeBitmap(w, h, 8, std::vector<std::vector<uint8_t>>(static_cast<size_t>(h), std::vector<uint8_t>(w, v)),
                      greyPalette(), mmW, mmH);
}

using Spans = std::vector<std::pair<double, double>>;
struct GreyRun {
    double s, e, v;
    bool operator==(const GreyRun& o) const { return s == o.s && e == o.e && v == o.v; }
};

Spans spansOf(const CPtrList* list)
{
    Spans out;
    if (list == nullptr)
        return out;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const auto* s = static_cast<const CKSpan*>(list->GetNext(pos));
        out.emplace_back(s->start, s->end);
    }
    return out;
}

std::vector<GreyRun> runsOf(const CPtrList* list)
{
    std::vector<GreyRun> out;
    if (list == nullptr)
        return out;
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;) {
        const auto* r = static_cast<const CKGreyRun*>(list->GetNext(pos));
        out.push_back(GreyRun{r->start, r->end, r->value});
    }
    return out;
}

class BmpEngraverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CKKelmBase::initialize();
        platform::clearShownMessageBoxes();
    }
    void TearDown() override
    {
        CKKelmBase::cleanUp();
    }
    static size_t boxes() { return platform::shownMessageBoxes().size(); }
};

TEST_F(BmpEngraverTest, ThresholdMatrixGrowsFromTheCentre)
{
    const auto m = CKBmpEngraver::buildThresholdMatrix();
    EXPECT_EQ(m[8][7], 1);
    EXPECT_EQ(m[7][7], 2);
    EXPECT_EQ(m[7][8], 3);
    EXPECT_EQ(m[8][8], 4);
    // Ring 1 starts on its top row at column 7, then the right column.
    EXPECT_EQ(m[6][7], 5);
    EXPECT_EQ(m[7][9], 6);
    // The outer ring's corners come last; 256 is capped.
    EXPECT_EQ(m[15][0], 253);
    EXPECT_EQ(m[0][0], 254);
    EXPECT_EQ(m[0][15], 255);
    EXPECT_EQ(m[15][15], 255);
    std::vector<int> seen(256, 0);
    for (const auto& row : m)
        for (uint8_t v : row)
            ++seen[v];
    EXPECT_EQ(seen[0], 0);
    for (int v = 1; v < 255; ++v)
        EXPECT_EQ(seen[static_cast<size_t>(v)], 1) << v;
    EXPECT_EQ(seen[255], 2);
}

TEST_F(BmpEngraverTest, BinaryRowsOfBothPalettes)
{
    // Pixels 0 1 1 0 (palette indices) on 4 x 1 mm, sampled every mm.
    const std::vector<std::vector<uint8_t>> rows{{0x60}};
    struct Case {
        std::vector<std::array<uint8_t, 3>> palette;
        bool negative;
        Spans expected;
    } cases[] = {
        // Entry 0 black: the white pixels (index 1) engrave.
        {{{0, 0, 0}, {255, 255, 255}}, false, {{1, 3}}},
        // Entry 0 white: index 0, again the white ones.
        {{{255, 255, 255}, {0, 0, 0}}, false, {{0, 1}, {3, 4}}},
        // Negative: the dark pixels; outside the bitmap nothing.
        {{{0, 0, 0}, {255, 255, 255}}, true, {{0, 1}, {3, 4}}},
        {{{255, 255, 255}, {0, 0, 0}}, true, {{1, 3}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKBitmap> b(makeBitmap(4, 1, 1, rows, c.palette, 4, 1));
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0, c.negative);
        EXPECT_EQ(e.getBitCount(), 1);
        EXPECT_EQ(spansOf(e.generateScanLines(0.0)), c.expected);
        EXPECT_EQ(e.generateScanLines(-0.001), nullptr);
        CPtrList into;
        CKSpanPool pool(10);
        e.generateScanLinesInto(0.0, into, pool);
        EXPECT_EQ(spansOf(&into), c.expected);
        releaseSpans(into, &pool);
    }
}

TEST_F(BmpEngraverTest, PlacementOfTheElementAndTheJob)
{
    // Pixels 0 1 1 0, entry 0 black, on 8 x 2 mm; the element is moved
    // by 10 mm and the job doubles x about 0.
    std::unique_ptr<CKBitmap> b(makeBitmap(4, 1, 1, {{0x60}}, {{0, 0, 0}, {255, 255, 255}}, 8, 2));
    CKTransformer own;
    own.move(10, 0);
    b->setTransformer(own);
    CKTransformer job;
    job.zoomX(2, 0);
    CKBmpEngraver e(b.get(), &job, 1.0, 2.0);
    CKRect box;
    e.getBBox(box);
    EXPECT_DOUBLE_EQ(box.left, 20);
    EXPECT_DOUBLE_EQ(box.right, 36);
    const CKPoint p = e.toPixel(24, 1);
    EXPECT_DOUBLE_EQ(p.x, 1);
    EXPECT_DOUBLE_EQ(p.y, 0.5);
    // Pixels 1 and 2 as placed: from 24 to 32 mm, on any line over them.
    for (double y : {0.0, 1.0, 1.9})
        EXPECT_EQ(spansOf(e.generateScanLines(y)), (Spans{{24, 32}})) << y;
}

TEST_F(BmpEngraverTest, ReadersOfEveryDepth)
{
    // One pixel per case; level and brightness.
    struct Case {
        int bits;
        std::vector<uint8_t> row;
        std::vector<uint32_t> masks;
        int level;
        int brightness;
    } cases[] = {
        {2, {0xC0}, {}, 3, 255},
        {2, {0x40}, {}, 1, 85},
        {4, {0xA0}, {}, 10, 160},
        {8, {0x7B}, {}, 123, 123},
        {16, {0xFF, 0x7F}, {}, 255, 255},                         // 5-5-5 white
        {16, {0x00, 0x7C}, {}, 85, 85},                           // 5-5-5 red
        {16, {0xFF, 0xFF}, {0xF800, 0x07E0, 0x001F}, 255, 255},   // 5-6-5 white
        {16, {0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}, 85, 85},     // 5-6-5 green
        {24, {10, 20, 31}, {}, 20, 20},
        {32, {30, 60, 90, 7}, {}, 60, 60},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKBitmap> b(
            makeBitmap(1, 1, c.bits, {c.row}, c.bits <= 8 ? greyPalette() : decltype(greyPalette()){}, 1, 1, c.masks));
        // Grey tables of 4 and 16 entries: the brightness is the entry's.
        if (c.bits == 2)
            b.reset(makeBitmap(1, 1, 2, {c.row}, {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}, 1, 1));
        if (c.bits == 4) {
            std::vector<std::array<uint8_t, 3>> sixteen;
            for (int i = 0; i < 16; ++i)
                sixteen.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16)});
            b.reset(makeBitmap(1, 1, 4, {c.row}, sixteen, 1, 1));
        }
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
        EXPECT_EQ(e.getBitCount(), c.bits);
        EXPECT_EQ(e.level(0, 0), c.level) << c.bits;
        EXPECT_EQ(e.brightness(0, 0), c.brightness) << c.bits;
        EXPECT_EQ(e.level(1, 0), 0);
        EXPECT_EQ(e.level(0, -1), 0);
    }
}

TEST_F(BmpEngraverTest, PalettePicturesAreReadByTheirColours)
{
    // Tables as grey pictures of common tools have them: short, in any
    // order. The brightness is the entry's colour (the mean of its blue,
    // green and red), never the index; an index beyond the table is black.
    const std::vector<std::array<uint8_t, 3>> table{{255, 255, 255}, {0, 0, 0}, {90, 120, 150}};
    struct Case {
        int bits;
        uint8_t pixel; // the first pixel's bits
        int brightness;
    } cases[] = {
        {8, 0, 255}, {8, 1, 0}, {8, 2, 120}, {8, 7, 0},
        {4, 0x00, 255}, {4, 0x20, 120}, {4, 0xF0, 0},
        {2, 0x00, 255}, {2, 0x80, 120}, {2, 0xC0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKBitmap> b(makeBitmap(1, 1, c.bits, {{c.pixel}}, table, 1, 1));
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
        EXPECT_EQ(e.brightness(0, 0), c.brightness) << c.bits << " " << int(c.pixel);
    }
    // A picture of index 0 (white) burns every dot of its dither cells;
    // with Negative none.
    for (bool negative : {false, true}) {
        std::unique_ptr<CKBitmap> white(makeBitmap(
            16, 16, 8, std::vector<std::vector<uint8_t>>(16, std::vector<uint8_t>(16, 0)), table, 16, 16));
        CKBmpEngraver e(white.get(), nullptr, 1.0, 1.0, negative);
        CPtrList into;
        CKSpanPool pool(10);
        e.generateScanLinesInto(3.0, into, pool);
        EXPECT_EQ(spansOf(&into), negative ? Spans{} : (Spans{{0, 16}})) << negative;
        releaseSpans(into, &pool);
    }
}

// Rows asked from the bottom up fall into the same dither bands as rows
// asked from the top down.
TEST_F(BmpEngraverTest, DitherRowsDoNotDependOnTheirOrder)
{
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < 40; ++r) {
        rows.emplace_back();
        for (int c = 0; c < 40; ++c)
            rows.back().push_back(static_cast<uint8_t>((r * 6 + c * 3) % 256));
    }
    std::unique_ptr<CKBitmap> b(makeBitmap(40, 40, 8, rows, greyPalette(), 40, 40));
    auto rowsOf = [&](bool up) {
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
        std::vector<Spans> out(40);
        CKSpanPool pool(10);
        for (int i = 0; i < 40; ++i) {
            const int y = up ? 39 - i : i;
            CPtrList into;
            e.generateScanLinesInto(y, into, pool);
            out[static_cast<size_t>(y)] = spansOf(&into);
            releaseSpans(into, &pool);
        }
        return out;
    };
    EXPECT_EQ(rowsOf(true), rowsOf(false));
}

TEST_F(BmpEngraverTest, GreyRuns)
{
    std::unique_ptr<CKBitmap> flat(uniform8(4, 4, 100, 8, 8));
    CKBmpEngraver e(flat.get(), nullptr, 1.0, 2.0);
    EXPECT_EQ(runsOf(e.generateScanLines(3.0)), (std::vector<GreyRun>{{0, 8, 100}}));
    EXPECT_EQ(runsOf(e.generateScanLines(0.0)), (std::vector<GreyRun>{{0, 8, 100}}));
    EXPECT_EQ(e.generateScanLines(8.5), nullptr);

    // Levels 10 10 200 200 on 4 x 1 mm: a run per value; the last position
    // (the bitmap's right edge) reads the out-of-range level but makes no
    // empty run.
    std::unique_ptr<CKBitmap> steps(makeBitmap(4, 1, 8, {{10, 10, 200, 200}}, greyPalette(), 4, 1));
    CKBmpEngraver g(steps.get(), nullptr, 1.0, 1.0);
    EXPECT_EQ(runsOf(g.generateScanLines(0.0)), (std::vector<GreyRun>{{0, 2, 10}, {2, 4, 200}}));
}

TEST_F(BmpEngraverTest, DitherBandsAreReusedAndFollowBrightness)
{
    struct Case {
        uint8_t value;
        bool negative;
        double y;
        Spans expected;
    } cases[] = {
        {255, false, 0, {{0, 32}}},
        {0, false, 0, {}},
        {0, true, 0, {{0, 32}}},
        // Brightness 4: the four centre cells of each 16-dot cell, rows 7 and 8.
        {4, false, 7, {{7, 8}, {23, 24}}},
        {4, false, 6, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CKBitmap> b(uniform8(32, 32, c.value, 32, 32));
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0, c.negative);
        CPtrList into;
        CKSpanPool pool(10);
        // The band is computed at its first row; later rows read it.
        e.generateScanLinesInto(c.y == 0 ? 0 : c.y - 7, into, pool);
        releaseSpans(into, &pool);
        e.generateScanLinesInto(c.y, into, pool);
        EXPECT_EQ(spansOf(&into), c.expected) << int(c.value) << " " << c.y;
        EXPECT_EQ(e.getBandCount(), 1);
        releaseSpans(into, &pool);
    }
    std::unique_ptr<CKBitmap> b(uniform8(32, 32, 128, 32, 32));
    CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
    CPtrList into;
    CKSpanPool pool(10);
    for (double y : {0.0, 1.0, 15.0, 16.0, 17.0})
        e.generateScanLinesInto(y, into, pool);
    EXPECT_EQ(e.getBandCount(), 2);
    releaseSpans(into, &pool);
}

TEST_F(BmpEngraverTest, InsetPathsClipAndGreyPiecesKeepTheirValue)
{
    for (int outSet : {0, 1}) {
        std::unique_ptr<CKBitmap> b(uniform8(8, 8, 100, 8, 8));
        b->addInsertElement(scanshapes::square(2, 2, 6, 6));
        b->setOutSet(outSet);
        // No transformer anywhere: the identity places the insets.
        CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
        if (outSet == 0) {
            EXPECT_EQ(runsOf(e.generateScanLines(4.0)), (std::vector<GreyRun>{{2, 6, 100}}));
            EXPECT_EQ(e.generateScanLines(7.0), nullptr);
        } else {
            EXPECT_EQ(runsOf(e.generateScanLines(4.0)), (std::vector<GreyRun>{{0, 2, 100}, {6, 8, 100}}));
            EXPECT_EQ(runsOf(e.generateScanLines(7.0)), (std::vector<GreyRun>{{0, 8, 100}}));
        }
    }
    // Binary rows through the caller's list, with what it held before.
    std::unique_ptr<CKBitmap> mono(makeBitmap(8, 1, 1, {{0xFF}}, {{0, 0, 0}, {255, 255, 255}}, 8, 1));
    mono->addInsertElement(scanshapes::square(2, -1, 6, 2));
    CKBmpEngraver e(mono.get(), nullptr, 1.0, 1.0);
    CPtrList into;
    CKSpanPool pool(10);
    into.AddTail(makeSpan(-5, -4, &pool, 0));
    e.generateScanLinesInto(0.0, into, pool);
    EXPECT_EQ(spansOf(&into), (Spans{{2, 6}}));
    releaseSpans(into, &pool);
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(BmpEngraverTest, ClipFailuresAreShownOnceAndCounted)
{
    std::unique_ptr<CKBitmap> b(uniform8(8, 8, 100, 8, 8));
    // An open zigzag crossing the rows three times.
    b->addInsertElement(scanshapes::polygon({{0, -1}, {2, 9}, {4, -1}, {6, 9}}, false));
    CKBmpEngraver e(b.get(), nullptr, 1.0, 1.0);
    for (double y : {1.0, 2.0, 3.0})
        e.generateScanLines(y);
    EXPECT_EQ(e.getFailedLineCount(), 3);
    EXPECT_EQ(boxes(), 1u);
    EXPECT_FALSE(e.getFirstFailure().IsEmpty());
}

// ---- Edges: a sample beyond the picture is never engraved ----

// A picture of one colour: 8 bits through a grey table, or 24 bits.
CKBitmap* plain(int bits, int w, int h, uint8_t grey, double mmW, double mmH)
{
    if (bits == 8)
        return uniform8(w, h, grey, mmW, mmH);
    if (bits == 1)
        return makeBitmap(w, h, 1,
                          std::vector<std::vector<uint8_t>>(static_cast<size_t>(h),
                                                            std::vector<uint8_t>(static_cast<size_t>(w + 7) / 8, grey != 0 ? 0xFF : 0)),
                          {{0, 0, 0}, {255, 255, 255}}, mmW, mmH);
    return makeBitmap(w, h, 24,
                      std::vector<std::vector<uint8_t>>(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(3 * w), grey)),
                      {}, mmW, mmH);
}

// The rows of an engraver a dot pitch apart from the box's top while inside
// it, as the job compilers ask them.
std::vector<std::pair<double, Spans>> rowsOf(CKBmpEngraver& e, double pitch)
{
    CKRect box;
    e.getBBox(box);
    std::vector<std::pair<double, Spans>> out;
    CKSpanPool pool(64);
    for (int i = 0;; ++i) {
        const double y = box.top + i * pitch;
        if (y > box.bottom)
            break;
        CPtrList into;
        e.generateScanLinesInto(y, into, pool);
        out.emplace_back(y, spansOf(&into));
        releaseSpans(into, &pool);
    }
    return out;
}

// White pictures whose sides are no whole number of dither bands (16 lines)
// or cells (16 dots), 0.27 mm a pixel, lines and dots 0.1 mm apart: a row
// over the picture burns it from its left to its right edge, or with
// Negative not at all; a row on the bottom edge lies beyond the last pixel
// row and burns nothing, as the 1-bit copy's. 21 pixels (5.67 mm): the last
// whole cell's centre (5.6 mm) lies in the last pixel column; 37 pixels
// (9.99 mm, 100 dots): a last cell of 4 dots whose full centre (10.4 mm)
// lies beyond the picture. 20 rows (5.4 mm): the last band starts at 4.8 mm
// and its full centre (5.6 mm) lies below the picture.
TEST_F(BmpEngraverTest, PicturesBurnUpToTheirEdgesAndNoFurther)
{
    for (int bits : {1, 8, 24}) {
        for (int w : {21, 37}) {
            for (bool negative : {false, true}) {
                const std::string name =
                    std::to_string(bits) + " bits, " + std::to_string(w) + " pixels" + (negative ? ", Negative" : "");
                std::unique_ptr<CKBitmap> b(plain(bits, w, 20, 255, w * 0.27, 5.4));
                CKBmpEngraver e(b.get(), nullptr, 0.1, 0.27, negative);
                const auto rows = rowsOf(e, 0.1);
                ASSERT_GE(rows.size(), 54u) << name;
                for (const auto& [y, spans] : rows) {
                    const bool over = e.toPixel(0.0, y).y < 20;
                    const Spans expected = over && !negative ? Spans{{0, b->getWidth()}} : Spans{};
                    ASSERT_EQ(spans.size(), expected.size()) << name << " at " << y;
                    for (size_t k = 0; k < spans.size(); ++k) {
                        EXPECT_DOUBLE_EQ(spans[k].first, expected[k].first) << name << " at " << y;
                        EXPECT_DOUBLE_EQ(spans[k].second, expected[k].second) << name << " at " << y;
                    }
                }
                // And black: the other way round.
                std::unique_ptr<CKBitmap> black(plain(bits, w, 20, 0, w * 0.27, 5.4));
                CKBmpEngraver d(black.get(), nullptr, 0.1, 0.27, !negative);
                EXPECT_EQ(rowsOf(d, 0.1), rows) << name << ", black";
            }
        }
    }
}

// A cell cut by the picture's edge reads the picture's part of it. A
// picture of 9.99 x 5.4 mm (37 x 20 pixels), white in its last two columns
// (from 9.45 mm) and last two rows (from 4.86 mm), black elsewhere: the
// last band (4.8 mm on, 0.6 mm of it over the picture) samples at 5.1 mm,
// in the white rows, and the cut last cell (9.6 to 9.99 mm) at 9.795 mm, in
// the white columns; the whole cell before it (centre 8.8 mm) is black.
TEST_F(BmpEngraverTest, CutCellsReadTheirOwnPartOfThePicture)
{
    std::vector<std::vector<uint8_t>> rows(20, std::vector<uint8_t>(37, 0));
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 37; ++c)
            if (c >= 35 || r >= 18)
                rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = 255;
    std::unique_ptr<CKBitmap> b(makeBitmap(37, 20, 8, rows, greyPalette(), 9.99, 5.4));
    struct Case {
        bool negative;
        double y;
        Spans expected;
    } cases[] = {
        {false, 5.0, {{0, 9.99}}},
        {true, 5.0, {}},
        // Dots 96 to 99 of the cut cell (from 9.6 mm); the rest ends at
        // dot 95 (9.5 mm).
        {false, 0.5, {{9.6, 9.99}}},
        {true, 0.5, {{0, 9.5}}},
    };
    for (const Case& c : cases) {
        CKBmpEngraver e(b.get(), nullptr, 0.1, 0.27, c.negative);
        CPtrList into;
        CKSpanPool pool(64);
        e.generateScanLinesInto(c.y, into, pool);
        const Spans got = spansOf(&into);
        releaseSpans(into, &pool);
        ASSERT_EQ(got.size(), c.expected.size()) << c.negative << " " << c.y;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].first, c.expected[k].first, 1e-9) << c.negative << " " << c.y;
            EXPECT_NEAR(got[k].second, c.expected[k].second, 1e-9) << c.negative << " " << c.y;
        }
    }
}

// A picture that comes turned by 30 degrees (its own transformer) burns
// over the picture only: every span lies on the picture's part of its line,
// the part is burnt whole (white, or black with Negative) and nothing burns
// at all the other way, dithered or its 1-bit copy alike. The corners of
// the box beside the picture stay cold.
TEST_F(BmpEngraverTest, ATurnedPictureBurnsOnlyOverThePicture)
{
    const std::vector<CKPoint> corners = picturetest::turnedCorners(CKPoint(0, 0), 10.0, 6.0, 30.0);
    const CKTransformer own = picturetest::turnAbout(CKPoint(0, 0), 30.0);
    for (int bits : {24, 1}) {
        for (bool negative : {false, true}) {
            const std::string name = std::to_string(bits) + " bits" + (negative ? ", Negative" : "");
            std::unique_ptr<CKBitmap> burnt(plain(bits, 40, 24, negative ? 0 : 255, 10.0, 6.0));
            std::unique_ptr<CKBitmap> cold(plain(bits, 40, 24, negative ? 255 : 0, 10.0, 6.0));
            burnt->setTransformer(own);
            cold->setTransformer(own);
            CKBmpEngraver e(burnt.get(), nullptr, 0.1, 0.25, negative);
            CKBmpEngraver none(cold.get(), nullptr, 0.1, 0.25, negative);
            // Both end on the edges' crossings.
            const double slack = 1e-9;
            double area = 0.0;
            int lines = 0;
            for (const auto& [y, spans] : rowsOf(e, 0.1)) {
                double from = 0.0, to = 0.0;
                if (!picturetest::chord(corners, y, from, to) || to - from < 1.0) {
                    // The tips of the turned picture: within the slack.
                    for (const auto& [a, b] : spans)
                        EXPECT_TRUE(a >= from - slack && b <= to + slack) << name << " at " << y;
                    continue;
                }
                ++lines;
                ASSERT_EQ(spans.size(), 1u) << name << " at " << y;
                EXPECT_NEAR(spans[0].first, from, 1e-6) << name << " at " << y;
                EXPECT_NEAR(spans[0].second, to, 1e-6) << name << " at " << y;
                EXPECT_GE(spans[0].first, from - 1e-6) << name << " at " << y;
                area += (spans[0].second - spans[0].first) * 0.1;
            }
            EXPECT_GT(lines, 80) << name;
            // The picture is 60 mm^2; the lines too short to test leave
            // little of it.
            EXPECT_NEAR(area, 60.0, 2.5) << name;
            for (const auto& [y, spans] : rowsOf(none, 0.1))
                EXPECT_TRUE(spans.empty()) << name << " at " << y;
        }
    }
}

// A picture and its 1-bit copy burn alike up to their edges at any angle:
// a white picture of 40 x 24 pixels on 10 x 6 mm turned about its corner by
// 0, 30, 45, 90 and 137 degrees burns on every line the part of the line
// over it (the chord of its turned rectangle, worked out here), end to end,
// dithered in 24 bits or binary in 1 bit; a black one with Negative the
// same. Lines 0.1 mm apart. Before, the 1-bit rows ended on a grid of samples a
// pixel (0.25 mm) apart: up to a pixel short at one end and long at the
// other.
TEST_F(BmpEngraverTest, APictureAndItsOneBitCopyBurnAlikeAtAnyAngle)
{
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        const std::vector<CKPoint> corners = picturetest::turnedCorners(CKPoint(0, 0), 10.0, 6.0, degrees);
        for (bool negative : {false, true}) {
            std::vector<std::pair<double, Spans>> rows[2];
            for (int k = 0; k < 2; ++k) {
                std::unique_ptr<CKBitmap> b(plain(k == 0 ? 24 : 1, 40, 24, negative ? 0 : 255, 10.0, 6.0));
                b->setTransformer(picturetest::turnAbout(CKPoint(0, 0), degrees));
                CKBmpEngraver e(b.get(), nullptr, 0.1, 0.25, negative);
                rows[k] = rowsOf(e, 0.1);
            }
            const std::string name = std::to_string(degrees) + (negative ? " degrees, Negative" : " degrees");
            ASSERT_EQ(rows[0].size(), rows[1].size()) << name;
            int lines = 0;
            for (size_t i = 0; i < rows[0].size(); ++i) {
                const double y = rows[0][i].first;
                // The picture holds its top edge and not its bottom one (as
                // placed, whichever edges those are): the chord just below
                // the line.
                double from = 0.0, to = 0.0;
                const bool crosses = picturetest::chord(corners, y + 1e-7, from, to) && to - from > 1e-6;
                lines += crosses ? 1 : 0;
                for (int k = 0; k < 2; ++k) {
                    const Spans& spans = rows[k][i].second;
                    ASSERT_EQ(spans.size(), crosses ? 1u : 0u) << name << (k == 0 ? ", 24 bits" : ", 1 bit") << " at " << y;
                    if (!crosses)
                        continue;
                    EXPECT_NEAR(spans[0].first, from, 1e-6) << name << " at " << y;
                    EXPECT_NEAR(spans[0].second, to, 1e-6) << name << " at " << y;
                }
            }
            EXPECT_GE(lines, 59) << name;
        }
    }
}

// A real 1-bit picture burns its light pixels as placed: the camera,
// light where its brightness is at least half, 64 x 64 pixels on 16 x 16 mm
// at (2, 3) turned about that corner by 0, 30, 45, 90 and 137 degrees. On
// lines across it, the spans' ends lie on the edges of its light pixels as
// found by walking the line in steps of 0.0005 mm through the inverse of
// the placement (the pixel under each point). Before, a line sampled the
// picture a pixel apart through a blend of four pixels centred on their
// corners: half a pixel off, and up to a pixel more at a slant.
TEST_F(BmpEngraverTest, ARealOneBitPictureBurnsItsLightPixelsAsPlaced)
{
    const picturetest::Picture camera = picturetest::readPicture(picturetest::path("camera-24bit.bmp"));
    const std::string file = platform::programFolder() + "camera-1bit.bmp";
    picturetest::writeMonoBmp(file, camera.width, camera.height, [&](int x, int y) { return camera.at(x, y) >= 0.5; });
    const CKPoint at(2.0, 3.0);
    const double step = 0.0005;
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        std::unique_ptr<CKBitmap> b(picturetest::loadBitmap(file, 16.0, 16.0, at));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->getBitCount(), 1);
        b->setTransformer(picturetest::turnAbout(at, degrees));
        const CKTransformer back = picturetest::turnAbout(at, -degrees);
        CKBmpEngraver e(b.get(), nullptr, 0.1, 0.25);
        CKRect box;
        e.getBBox(box);
        int ends = 0;
        for (double y = box.top + 0.0123; y < box.bottom; y += 0.371) {
            Spans expected;
            bool open = false;
            for (double x = box.left; x <= box.right + step; x += step) {
                CKPoint p(x, y);
                back.transform(p);
                const double column = (p.x - at.x) / 0.25, row = (p.y - at.y) / 0.25;
                const bool light = column >= 0 && column < 64 && row >= 0 && row < 64 &&
                                   camera.at(static_cast<int>(column), static_cast<int>(row)) >= 0.5;
                if (light && !open)
                    expected.emplace_back(x, x);
                if (!light && open)
                    expected.back().second = x;
                open = light;
            }
            CPtrList into;
            CKSpanPool pool(64);
            e.generateScanLinesInto(y, into, pool);
            const Spans got = spansOf(&into);
            releaseSpans(into, &pool);
            const std::string name = std::to_string(degrees) + " degrees at " + std::to_string(y);
            ASSERT_EQ(got.size(), expected.size()) << name;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_NEAR(got[k].first, expected[k].first, 1.5 * step) << name << " span " << k;
                EXPECT_NEAR(got[k].second, expected[k].second, 1.5 * step) << name << " span " << k;
            }
            ends += 2 * static_cast<int>(got.size());
        }
        EXPECT_GT(ends, 100) << degrees;
    }
}

// Grey runs cover the picture's part of the line only.
TEST_F(BmpEngraverTest, GreyRunsOfATurnedPictureStayOnThePicture)
{
    std::unique_ptr<CKBitmap> b(uniform8(40, 40, 200, 10, 10));
    b->setTransformer(picturetest::turnAbout(CKPoint(0, 0), 45.0));
    CKBmpEngraver e(b.get(), nullptr, 0.1, 0.25);
    // The diamond's line through its middle height (y = 7.07) crosses it
    // from -7.07 to 7.07; a line at y = 1 from -1 to 1.
    for (const auto& [y, half] : {std::pair{7.0710678, 7.0710678}, std::pair{1.0, 1.0}}) {
        const auto runs = runsOf(e.generateScanLines(y));
        ASSERT_EQ(runs.size(), 1u) << y;
        EXPECT_NEAR(runs[0].s, -half, 1e-6) << y;
        EXPECT_NEAR(runs[0].e, half, 1e-6) << y;
        EXPECT_EQ(runs[0].v, 200) << y;
    }
}

} // namespace
