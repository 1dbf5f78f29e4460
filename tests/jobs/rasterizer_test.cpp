// The rasterisers: run reading from 1-bit rows, the fit and snap of the
// resolution, rendering engraving areas by their fill rules (compared pixel
// for pixel with cairo filling the same figures), rows as spans, and the
// sloping rasteriser's level table and level split.
#include <gtest/gtest.h>

#include "document/bitmap_test_support.h"
#include "orvex/jobs/area_drawing.h"
#include "orvex/jobs/rasterizer.h"
#include "orvex/settings/engrave_setting.h"
#include "scan_shapes.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"
#include "support/picture_dose.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using scanshapes::area;
using scanshapes::circle;
using scanshapes::polygon;
using scanshapes::square;

class RasterizerTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

struct RunValue {
    int start, end, level;
    bool operator==(const RunValue& o) const { return start == o.start && end == o.end && level == o.level; }
};

std::vector<RunValue> take(CPtrList* runs)
{
    std::vector<RunValue> out;
    for (POSITION pos = runs != nullptr ? runs->GetHeadPosition() : nullptr; pos != nullptr;) {
        const auto* r = static_cast<const CKLineElement*>(runs->GetNext(pos));
        out.push_back(RunValue{r->start, r->end, r->level});
    }
    return out;
}

std::string show(const std::vector<RunValue>& runs)
{
    std::string s;
    for (const RunValue& r : runs)
        s += "(" + std::to_string(r.start) + "," + std::to_string(r.end) + ":" + std::to_string(r.level) + ")";
    return s;
}

TEST_F(RasterizerTest, RunsOfOneRow)
{
    struct Case {
        std::vector<BYTE> bytes;
        int width;
        bool invert;
        std::vector<RunValue> runs;
    };
    const Case cases[] = {
        {{0xF0, 0xC0}, 10, false, {{0, 4, 0}, {8, 10, 0}}},
        {{0xF0, 0xC0}, 10, true, {{4, 8, 0}}},
        {{0xFF, 0xFF}, 16, false, {{0, 16, 0}}},
        {{0xFF, 0xFF}, 10, false, {{0, 10, 0}}},  // bits past the width are not pixels
        {{0xFF, 0x00, 0xFF}, 24, false, {{0, 8, 0}, {16, 24, 0}}},
        {{0x00, 0x00}, 16, false, {}},
        {{0x81, 0x7E}, 16, false, {{0, 1, 0}, {7, 8, 0}, {9, 15, 0}}},
        {{0x01, 0x80}, 9, false, {{7, 9, 0}}},
    };
    CKLineElementPool pool(5000);
    for (const Case& c : cases) {
        CPtrList runs;
        CKRasterizer::appendRowRuns(c.bytes.data(), c.width, c.invert, 3, pool, runs);
        EXPECT_EQ(show(take(&runs)), show(c.runs));
        while (!runs.IsEmpty())
            pool.release(static_cast<CKLineElement*>(runs.RemoveHead()));
    }
}

TEST_F(RasterizerTest, FitAndSnapOfTheResolution)
{
    struct Case {
        double side, dpi;
        int factor;
        double resolution;
        int fittedFactor;
    };
    const Case cases[] = {
        {400, 600, 2, 1200, 2},   // 18899.6 pixels: kept
        {400, 600, 4, 1800, 3},   // 37797.3: the factor becomes trunc(4 / 1.1538) = 3
        {1000, 1000, 1, 832, 1},  // 39372.1: the dpi becomes trunc(1000 / 1.2018) = 832
        {10, 254, 1, 254, 1},
    };
    for (const Case& c : cases) {
        CKRasterizer r(nullptr);
        r.fitResolution(CKRect(0, 0, c.side, c.side / 2), c.dpi, c.factor);
        EXPECT_DOUBLE_EQ(r.getResolution(), c.resolution) << c.side << " " << c.dpi << " " << c.factor;
        EXPECT_EQ(r.getFactor(), c.fittedFactor);
        EXPECT_LT(c.side * r.getResolution() / 25.4 + 2, CKRasterizer::MAX_SIDE);
    }
    CKRasterizer r(nullptr);
    EXPECT_DOUBLE_EQ(r.snapResolution(300), 300);  // no device, no pulses: unchanged
    r.setYPulsesPerInch(1000);
    EXPECT_NEAR(r.snapResolution(300), 1000.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(r.snapResolution(1000), 1000);
    EXPECT_DOUBLE_EQ(r.snapResolution(700), 1000);
    // Above twice the pulse resolution: one pulse a line, not a division by zero.
    EXPECT_DOUBLE_EQ(r.snapResolution(2500), 1000);
    EXPECT_DOUBLE_EQ(r.snapResolution(1e9), 1000);
}

// The bit of pixel (x, y) of a 1-bit row buffer, most significant bit first.
bool bitAt(const BYTE* bits, int stride, int x, int y)
{
    return (bits[static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

// cairo filling figures at the device integers the rasteriser draws on:
// each point (mm) through x' = s (x - left), +0.5, truncated.
class Reference {
public:
    Reference(int w, int h, double s, double left, double top) : m_s(s), m_left(left), m_top(top)
    {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
        m_cr = cairo_create(m_surface);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    }
    ~Reference()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    double dev(double v, double origin) const { return static_cast<int>(m_s * (v - origin) + 0.5); }
    void add(CKPath* path)
    {
        const CKPoint s = path->getStartPt();
        cairo_move_to(m_cr, dev(s.x, m_left), dev(s.y, m_top));
        for (POSITION pos = path->getSegmentList()->GetHeadPosition(); pos != nullptr;) {
            auto* seg = static_cast<CKSegment*>(path->getSegmentList()->GetNext(pos));
            const CKPoint e = seg->getEndPt();
            if (auto* c = dynamic_cast<CKCurveTo*>(seg)) {
                const CKPoint c1 = c->getControlPt1(), c2 = c->getControlPt2();
                cairo_curve_to(m_cr, dev(c1.x, m_left), dev(c1.y, m_top), dev(c2.x, m_left), dev(c2.y, m_top),
                               dev(e.x, m_left), dev(e.y, m_top));
            } else {
                cairo_line_to(m_cr, dev(e.x, m_left), dev(e.y, m_top));
            }
        }
    }
    void fill(bool white)
    {
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgba(m_cr, 0, 0, 0, white ? 1 : 0);
        cairo_fill(m_cr);
    }
    bool at(int x, int y)
    {
        cairo_surface_flush(m_surface);
        const unsigned char* row = cairo_image_surface_get_data(m_surface) +
                                   static_cast<size_t>(y) * cairo_image_surface_get_stride(m_surface);
        const uint32_t word = reinterpret_cast<const uint32_t*>(row)[x / 32];
        const int bit = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? x % 32 : 31 - x % 32;
        return ((word >> bit) & 1u) != 0;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    double m_s, m_left, m_top;
};

// Renders the area at dpi and counts the pixels that differ from ref
// (built by the caller at the same scale); also answers the set pixels.
int differences(CKRasterizer& r, Reference& ref, int& set)
{
    set = 0;
    int differ = 0;
    for (int y = 0; y < r.getHeight(); ++y)
        for (int x = 0; x < r.getWidth(); ++x) {
            const bool mine = bitAt(r.getBits(), r.getRowStride(), x, y);
            set += mine ? 1 : 0;
            differ += mine != ref.at(x, y) ? 1 : 0;
        }
    return differ;
}

TEST_F(RasterizerTest, AreasMatchCairoPixelForPixel)
{
    const double dpi = 254.0;  // 10 pixels a mm
    const double s = 10.0;
    CKEngraveSetting layer;

    // Nested circles without a clip path: even-odd, a ring and a disc.
    {
        std::unique_ptr<CKEngraveArea> a(area({circle(30, 30, 25), circle(30, 30, 15), circle(30, 30, 6)}));
        CKRasterizer r(nullptr);
        r.rasterizeElement(a.get(), &layer, nullptr, dpi, 1);
        ASSERT_TRUE(r.prepare(false, 0, 0));
        EXPECT_EQ(r.getWidth(), 500);
        EXPECT_EQ(r.getHeight(), 500);
        Reference ref(r.getWidth(), r.getHeight(), s, 5, 5);
        for (POSITION pos = a->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            ref.add(static_cast<CKPath*>(a->getChildElementList()->GetNext(pos)));
        ref.fill(true);
        int set = 0;
        EXPECT_EQ(differences(r, ref, set), 0);
        // pi (25^2 - 15^2 + 6^2) mm^2 at 100 pixels a mm^2.
        EXPECT_NEAR(set, M_PI * (625 - 225 + 36) * 100, 300);
    }
    // A ring cut from a clip path (not female): the clip white, the closed
    // paths black; a polygon crossing the clip's edge is cut by it.
    {
        std::unique_ptr<CKEngraveArea> a(
            area({circle(20, 20, 8), polygon({{30, 30}, {45, 30}, {45, 45}})}, circle(20, 20, 18)));
        CKRasterizer r(nullptr);
        r.rasterizeElement(a.get(), &layer, nullptr, dpi, 1);
        ASSERT_TRUE(r.prepare(false, 0, 0));
        EXPECT_EQ(r.getWidth(), 360);
        Reference ref(r.getWidth(), r.getHeight(), s, 2, 2);
        ref.add(a->getClipPath());
        ref.fill(true);
        for (POSITION pos = a->getChildElementList()->GetHeadPosition(); pos != nullptr;)
            ref.add(static_cast<CKPath*>(a->getChildElementList()->GetNext(pos)));
        ref.fill(false);
        int set = 0;
        EXPECT_EQ(differences(r, ref, set), 0);
        // The triangle's corner inside the clip takes about 8 mm^2 more.
        EXPECT_NEAR(set, M_PI * (324 - 64) * 100 - 784, 300);
    }
    // Female engraving with a clip path: the clip black, the paths white.
    {
        std::unique_ptr<CKEngraveArea> a(area({square(5, 5, 15, 12)}, square(0, 0, 20, 20)));
        CKEngraveSetting female;
        female.m_femaleEngraving = 1;
        CKRasterizer r(nullptr);
        r.rasterizeElement(a.get(), &female, nullptr, dpi, 1);
        ASSERT_TRUE(r.prepare(false, 0, 0));
        int set = 0;
        Reference ref(r.getWidth(), r.getHeight(), s, 0, 0);
        ref.add(static_cast<CKPath*>(a->getChildElementList()->GetHead()));
        ref.fill(true);
        EXPECT_EQ(differences(r, ref, set), 0);
        EXPECT_EQ(set, 100 * 70);
    }
}

TEST_F(RasterizerTest, RenderingUsesTheTransformerAndOpenPathsAreLines)
{
    // A 2 mm square scaled by 3 and moved, plus an open horizontal line
    // along its middle reaching out of it.
    std::unique_ptr<CKEngraveArea> a(area({square(0, 0, 2, 2), polygon({{1, 1}, {4, 1}}, false)}));
    CKTransformer t(3, 0, 10, 0, 3, 20);
    CKRasterizer r(nullptr);
    r.rasterizeElement(a.get(), nullptr, &t, 25.4, 1);  // 1 pixel a mm
    ASSERT_TRUE(r.prepare(false, 0, 0));
    // Box (10, 20) - (22, 26): 12 x 6 pixels; the pixel transformer maps
    // back to mm.
    EXPECT_EQ(r.getWidth(), 12);
    EXPECT_EQ(r.getHeight(), 6);
    const CKTransformer* p = r.getTransformer();
    EXPECT_DOUBLE_EQ(p->xx, 1.0);
    EXPECT_DOUBLE_EQ(p->x0, 10.0);
    EXPECT_DOUBLE_EQ(p->y0, 20.0);
    // Square pixels 0..5 in rows 0..5; the line from (3, 3) to (12, 3)
    // through pixel centres, its last pixel left out (and beyond the width).
    for (int row = 0; row < 6; ++row) {
        CPtrList* runs = r.runsOfRow(row);
        EXPECT_EQ(show(take(runs)), row == 3 ? "(0,12:0)" : "(0,6:0)") << row;
        r.releaseRuns(runs);
    }
    // The same rows as spans in mm.
    CKSpanPool pool(100);
    CPtrList* spans = r.getRowLines(3, &pool);
    ASSERT_EQ(spans->GetCount(), 1);
    const auto* span = static_cast<const CKSpan*>(spans->GetHead());
    EXPECT_DOUBLE_EQ(span->start, 10.0);
    EXPECT_DOUBLE_EQ(span->end, 22.0);
    releaseSpans(*spans, &pool);
    delete spans;
}

TEST_F(RasterizerTest, NothingToPrepareWithoutABitmap)
{
    CKRasterizer r(nullptr);
    EXPECT_FALSE(r.prepare(false, 0, 0));
    EXPECT_EQ(r.runsOfRow(0), nullptr);
    // An empty box makes no bitmap.
    std::unique_ptr<CKEngraveArea> a(area({}));
    r.rasterizeElement(a.get(), nullptr, nullptr, 254, 1);
    EXPECT_EQ(r.getBitmap(), nullptr);
    EXPECT_FALSE(r.prepare(false, 0, 0));
    // Neither does a resolution of 0.
    std::unique_ptr<CKEngraveArea> b(area({square(0, 0, 10, 10)}));
    r.rasterizeElement(b.get(), nullptr, nullptr, 0, 1);
    EXPECT_EQ(r.getBitmap(), nullptr);
    EXPECT_FALSE(r.prepare(false, 0, 0));
    EXPECT_EQ(r.getLevelPower(7), 7);
    r.setLevelCount(4);
    EXPECT_EQ(r.getLevelPower(2), 2);
}

TEST_F(RasterizerTest, LevelTable)
{
    struct Case {
        int n;
        std::vector<int> table;
    };
    const Case cases[] = {
        {4, {0, 5, 10, 15}},
        {2, {0, 15}},
        {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {6, {0, 3, 6, 9, 12, 15}},
        // Counts beyond the table are clamped to 16 (and below 2 to 2).
        {40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {1, {0, 15}},
    };
    for (const Case& c : cases) {
        CKSlopingRasterizer r(nullptr);
        r.setLevelCount(c.n);
        for (size_t k = 0; k < c.table.size(); ++k)
            EXPECT_EQ(r.getLevelPower(static_cast<int>(k)), c.table[k]) << c.n << " " << k;
    }
    CKSlopingRasterizer r(nullptr);
    EXPECT_EQ(r.getLevelPower(3), 3);  // the table starts as 0 .. 15
    EXPECT_EQ(r.getLevelPower(99), 0);
}

// An area of 100 x 9 pixels (1 pixel a mm) engraved everywhere but the
// columns [left, right).
std::unique_ptr<CKEngraveArea> stripe(int left, int right)
{
    return std::unique_ptr<CKEngraveArea>(area({square(0, 0, left, 9), square(right, 0, 100, 9)}));
}

TEST_F(RasterizerTest, SlopingSplitsRowsIntoLevels)
{
    std::unique_ptr<CKEngraveArea> a = stripe(10, 20);
    CKEngraveSetting layer;
    CKSlopingRasterizer r(nullptr);
    r.setElement(a.get(), &layer);
    r.rasterizeElement(a.get(), &layer, nullptr, 25.4, 1);
    r.setLevelCount(3);
    ASSERT_TRUE(r.prepare(false, 3, 4));
    ASSERT_EQ(r.getWidth(), 100);
    for (int row : {0, 4, 8}) {
        CPtrList* runs = r.runsOfRow(row);
        EXPECT_EQ(show(take(runs)), "(0,6:2)(6,10:1)(20,24:1)(24,100:2)") << row;
        r.releaseRuns(runs);
    }
    // More levels: each level's band grows by W / (n - 2).
    CKSlopingRasterizer five(nullptr);
    five.rasterizeElement(a.get(), &layer, nullptr, 25.4, 1);
    ASSERT_TRUE(five.prepare(false, 5, 6));
    CPtrList* runs = five.runsOfRow(4);
    EXPECT_EQ(show(take(runs)), "(0,4:4)(4,6:3)(6,8:2)(8,10:1)(20,22:1)(22,24:2)(24,26:3)(26,100:4)");
    five.releaseRuns(runs);
}

TEST_F(RasterizerTest, SlopingWidensTheBorderOfAFemaleCutArea)
{
    std::unique_ptr<CKEngraveArea> a = stripe(10, 20);
    CKEngraveSetting layer;
    layer.m_bCutBBox = 1;
    layer.m_femaleEngraving = 1;
    CKSlopingRasterizer r(nullptr);
    r.setElement(a.get(), &layer);
    r.rasterizeElement(a.get(), &layer, nullptr, 50.8, 1);  // 2 pixels a mm: a = 1
    ASSERT_TRUE(r.prepare(false, 3, 4));
    CPtrList* runs = r.runsOfRow(2);
    const std::vector<RunValue> got = take(runs);
    r.releaseRuns(runs);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().start, -1);
    EXPECT_EQ(got.back().end, 200 + 1);
    // The spans of the row in mm, with their levels as data.
    CKSpanPool pool(100);
    CPtrList* spans = r.getRowLines(2, &pool);
    ASSERT_EQ(spans->GetCount(), static_cast<INT_PTR>(got.size()));
    EXPECT_DOUBLE_EQ(static_cast<const CKSpan*>(spans->GetHead())->start, -0.5);
    EXPECT_EQ(static_cast<const CKSpan*>(spans->GetHead())->data, got.front().level);
    // Spans left in the list go back to their pool at the next call.
    spans = r.getRowLines(3, &pool);
    releaseSpans(*spans, &pool);
}

TEST_F(RasterizerTest, SlopingMergeWindowAndFillUncovered)
{
    std::vector<CKLineElement> result = {{10, 20, 0, 0}, {40, 50, 0, 0}};
    CKSlopingRasterizer::fillUncovered({{5, 25}, {30, 45}, {60, 70}}, 1, result);
    std::vector<RunValue> got;
    for (const CKLineElement& e : result)
        got.push_back(RunValue{e.start, e.end, e.level});
    EXPECT_EQ(show(got), "(5,10:1)(10,20:0)(20,25:1)(30,40:1)(40,50:0)(60,70:1)");
}

} // namespace

namespace {

// A bitmap element of w x h mm at the origin holding the picture.
std::unique_ptr<CKBitmap> bitmapElement(const bmp_test::DibShape& shape, double w, double h)
{
    const bmp_test::Bytes block = bmp_test::dib(shape);
    auto* image = new BYTE[block.size()];
    std::memcpy(image, block.data(), block.size());
    return std::make_unique<CKBitmap>(0, CString(L"b"), static_cast<int>(block.size()), image, w, h,
                                      CKPoint(0, 0));
}

TEST_F(RasterizerTest, BitmapsAreRenderedAtTheirOwnColumns)
{
    bmp_test::DibShape shape;
    shape.width = 8;
    shape.height = 4;
    // White where x < y + 2.
    shape.pixel = [](int x, int y) { return static_cast<uint32_t>(x < y + 2 ? 1 : 0); };
    std::unique_ptr<CKBitmap> b = bitmapElement(shape, 8, 4);
    CKEngraveSetting layer;
    CKRasterizer r(nullptr);
    r.setBitmap(b.get(), &layer);
    EXPECT_FALSE(r.isSlopeEnabled());
    layer.m_bDoSlope = 1;
    EXPECT_TRUE(r.isSlopeEnabled());
    // Rows at 2 a mm, columns the picture's own 8.
    r.rasterizeBitmap(b.get(), nullptr, 50.8);
    ASSERT_TRUE(r.prepare(false, 0, 0));
    EXPECT_EQ(r.getWidth(), 8);
    EXPECT_EQ(r.getHeight(), 8);
    EXPECT_EQ(r.getFactor(), 1);
    EXPECT_DOUBLE_EQ(r.getTransformer()->xx, 1.0);
    EXPECT_DOUBLE_EQ(r.getTransformer()->yy, 0.5);
    const char* expected[] = {"(0,2:0)", "(0,2:0)", "(0,3:0)", "(0,3:0)",
                              "(0,4:0)", "(0,4:0)", "(0,5:0)", "(0,5:0)"};
    for (int row = 0; row < 8; ++row) {
        CPtrList* runs = r.runsOfRow(row);
        EXPECT_EQ(show(take(runs)), expected[row]) << row;
        r.releaseRuns(runs);
    }
    // Colours become white at R + G + B >= 383; inverted runs are the dark ones.
    bmp_test::DibShape grey;
    grey.width = 4;
    grey.height = 1;
    grey.bits = 24;
    grey.table.clear();
    const uint32_t colours[4] = {0x80807F, 0x7F807F, 0xFFFFFF, 0x0000C8};
    grey.pixel = [&](int x, int) { return colours[x]; };
    std::unique_ptr<CKBitmap> g = bitmapElement(grey, 4, 1);
    CKRasterizer rg(nullptr);
    rg.rasterizeBitmap(g.get(), nullptr, 25.4);
    ASSERT_TRUE(rg.prepare(true, 0, 0));
    CPtrList* runs = rg.runsOfRow(0);
    EXPECT_EQ(show(take(runs)), "(1,2:0)(3,4:0)");
    rg.releaseRuns(runs);
}

// A slope keeps its length in mm across and down a bitmap, whose columns
// are its own pixels (here 0.25 mm) and whose rows are lines (0.1 mm at
// 254 dpi): 0.5 mm is 2 columns and 5 rows. A picture of 12 x 8 pixels
// (3 x 3.2 mm, 4 lines a pixel row) is white but for a black block at
// columns 5 and 6, lines 12 to 19. Eight steps (levels 1 to 7, the reach of
// level i i / 6 of the width): columns reach 0 0 1 1 1 2, rows 0 1 2 3 4 5.
TEST_F(RasterizerTest, ASlopeKeepsItsLengthAcrossAndDownABitmap)
{
    bmp_test::DibShape shape;
    shape.width = 12;
    shape.height = 8;
    shape.pixel = [](int x, int y) { return static_cast<uint32_t>(x >= 5 && x <= 6 && y >= 3 && y <= 4 ? 0 : 1); };
    std::unique_ptr<CKBitmap> b = bitmapElement(shape, 3.0, 3.2);
    CKEngraveSetting layer;
    layer.m_bDoSlope = 1;
    CKSlopingRasterizer r(nullptr);
    r.setBitmap(b.get(), &layer);
    r.rasterizeBitmap(b.get(), nullptr, 254.0);
    EXPECT_EQ(r.slopePixels(0.5, true), 2);
    EXPECT_EQ(r.slopePixels(0.5, false), 5);
    // Half up: 0.375 mm is 1.5 columns.
    EXPECT_EQ(r.slopePixels(0.375, true), 2);
    EXPECT_EQ(r.slopePixels(0.3749, true), 1);
    ASSERT_TRUE(r.prepareSlope(false, 8, 0.5));
    EXPECT_EQ(r.getSlopeColumns(), 2);
    EXPECT_EQ(r.getSlopeWidth(), 5);
    ASSERT_EQ(r.getWidth(), 12);
    ASSERT_EQ(r.getHeight(), 32);
    struct Case {
        int row;
        const char* runs;
    } cases[] = {
        // Beside the block: one column at level 3, the next at level 6.
        {15, "(0,3:7)(3,4:6)(4,5:3)(7,8:3)(8,9:6)(9,12:7)"},
        // One line below it: level 2 under the block.
        {20, "(0,3:7)(3,4:6)(4,5:3)(5,7:2)(7,8:3)(8,9:6)(9,12:7)"},
        // Three lines below: level 4 across the block's columns and one
        // more on each side.
        {22, "(0,3:7)(3,4:6)(4,8:4)(8,9:6)(9,12:7)"},
        // Five lines below: the last of the slope; six: the inside.
        {24, "(0,3:7)(3,9:6)(9,12:7)"},
        {25, "(0,12:7)"},
        {7, "(0,3:7)(3,9:6)(9,12:7)"},
        {6, "(0,12:7)"},
    };
    for (const Case& c : cases) {
        CPtrList* runs = r.runsOfRow(c.row);
        EXPECT_EQ(show(take(runs)), c.runs) << c.row;
        r.releaseRuns(runs);
    }
    // Square pixels keep one width both ways, as before.
    std::unique_ptr<CKEngraveArea> a = stripe(10, 20);
    CKSlopingRasterizer square(nullptr);
    square.setElement(a.get(), &layer);
    square.rasterizeElement(a.get(), &layer, nullptr, 25.4, 1);
    ASSERT_TRUE(square.prepareSlope(false, 3, 4.0));
    EXPECT_EQ(square.getSlopeColumns(), 4);
    CPtrList* runs = square.runsOfRow(4);
    EXPECT_EQ(show(take(runs)), "(0,6:2)(6,10:1)(20,24:1)(24,100:2)");
    square.releaseRuns(runs);
}

// A picture that comes turned by its own transformer is rendered turned:
// each row along its own scan line (the pixel transformer's y of the row),
// the columns whose centre lies on the line's part over the picture (the
// chord of its turned rectangle, worked out here) take its colour, the
// others (the corners of the box) are never engraved and start no slope,
// as the edges of an upright picture start none; the spans of a row end on
// the picture's edges themselves, not on a column's edge beside them. A
// white picture of 20 x 10 pixels on 10 x 5 mm, rows 0.5 mm apart; columns
// no wider than a row (23 at 30 degrees over the 11.16 mm box). Before, the
// spans ended on the edges of the picture's 20 own columns spread over the
// box, up to a column (0.56 mm) off.
TEST_F(RasterizerTest, ATurnedBitmapEngravesOnlyOverThePicture)
{
    for (double degrees : {30.0, 90.0, 137.0}) {
        const std::vector<CKPoint> corners = picturetest::turnedCorners(CKPoint(0, 0), 10.0, 5.0, degrees);
        for (uint32_t colour : {1u, 0u}) {
            bmp_test::DibShape shape;
            shape.width = 20;
            shape.height = 10;
            shape.pixel = [colour](int, int) { return colour; };
            std::unique_ptr<CKBitmap> b = bitmapElement(shape, 10.0, 5.0);
            b->setTransformer(picturetest::turnAbout(CKPoint(0, 0), degrees));
            CKEngraveSetting layer;
            layer.m_bDoSlope = 1;
            for (bool negative : {false, true}) {
                const std::string name = std::to_string(degrees) + " degrees, colour " + std::to_string(colour) +
                                         (negative ? ", Negative" : "");
                // The spans' pool outlives the rasteriser, which gives its
                // last row's spans back to it.
                CKSpanPool pool(16);
                CKSlopingRasterizer r(nullptr);
                r.setBitmap(b.get(), &layer);
                r.rasterizeBitmap(b.get(), nullptr, 50.8);
                ASSERT_TRUE(r.prepareSlope(negative, 8, 1.0)) << name;
                CKRect box = b->getBBox();
                ASSERT_EQ(r.getWidth(), std::max(20, static_cast<int>(std::ceil(box.width() * 2 - 1e-9)))) << name;
                ASSERT_EQ(r.getHeight(), static_cast<int>(box.height() * 2 + 0.5)) << name;
                const double pitch = box.width() / r.getWidth();
                const bool burns = (colour == 1) != negative;
                int rowsOver = 0;
                for (int row = 0; row < r.getHeight(); ++row) {
                    const double y = box.top + row * 0.5;
                    double from = 0.0, to = 0.0;
                    // The picture holds its top edge, not its bottom one: the
                    // chord just below the line.
                    const bool crosses = picturetest::chord(corners, y + 1e-9, from, to) && to - from > 1e-9;
                    // The columns whose centre lies in [from, to).
                    int first = -1, last = -1;
                    for (int col = 0; crosses && col < r.getWidth(); ++col) {
                        const double x = box.left + (col + 0.5) * pitch;
                        if (x >= from && x < to) {
                            first = first < 0 ? col : first;
                            last = col;
                        }
                    }
                    std::string expected;
                    if (burns && first >= 0) {
                        expected = "(" + std::to_string(first) + "," + std::to_string(last + 1) + ":7)";
                        ++rowsOver;
                    }
                    CPtrList* runs = r.runsOfRow(row);
                    EXPECT_EQ(show(take(runs)), expected) << name << " row " << row;
                    r.releaseRuns(runs);
                    CPtrList* spans = r.getRowLines(row, &pool);
                    ASSERT_NE(spans, nullptr);
                    ASSERT_EQ(spans->GetCount(), expected.empty() ? 0 : 1) << name << " row " << row;
                    if (!expected.empty()) {
                        const auto* span = static_cast<const CKSpan*>(spans->GetHead());
                        EXPECT_NEAR(span->start, from, 1e-6) << name << " row " << row;
                        EXPECT_NEAR(span->end, to, 1e-6) << name << " row " << row;
                    }
                }
                if (burns)
                    EXPECT_GE(rowsOver, 17) << name;
                else
                    EXPECT_EQ(rowsOver, 0) << name;
            }
        }
    }
}

} // namespace
