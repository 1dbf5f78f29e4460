// Drawing engraving areas into a 1-bit context by their fill rules: the
// clip path, female engraving, open paths as lines and the clip rectangle
// of the top-level children.
#include <gtest/gtest.h>

#include "orvex/jobs/area_drawing.h"
#include "orvex/settings/engrave_setting.h"
#include "platform/memory_dc.h"
#include "scan_shapes.h"
#include "shapecore/model/kelm_base.h"
#include "shapecore/model/transformer.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using scanshapes::area;
using scanshapes::polygon;
using scanshapes::square;

// Draws the area into a black 12 x 8 bitmap with a white pen, as the
// rasterisers do, and answers the rows ('#' white, '.' black).
std::vector<std::string> draw(CKEngraveArea* a, CKEngraveSetting* setting, const CKRect* clip = nullptr,
                              CKTransformer* t = nullptr)
{
    CBitmap bitmap;
    bitmap.CreateBitmap(12, 8, 1, 1, nullptr);
    CMemoryDC dc;
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.SelectObject(GetStockPen(WHITE_PEN));
    drawArea(a, setting, &dc, t, clip);
    dc.SelectObject(old);
    std::vector<BYTE> bits(16);
    GetBitmapBits(&bitmap, 16, bits.data());
    std::vector<std::string> rows;
    for (int y = 0; y < 8; ++y) {
        std::string row;
        for (int x = 0; x < 12; ++x)
            row += (bits[static_cast<size_t>(y * 2 + x / 8)] & (0x80 >> (x % 8))) != 0 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

class AreaDrawingTest : public ::testing::Test {
protected:
    void SetUp() override { CKKelmBase::initialize(); }
    void TearDown() override { CKKelmBase::cleanUp(); }
};

TEST_F(AreaDrawingTest, FillRules)
{
    CKEngraveSetting plain, female;
    female.m_femaleEngraving = 1;
    // No clip path: the closed paths white, even-odd; the open path a line.
    std::unique_ptr<CKEngraveArea> open(
        area({square(1, 1, 7, 7), square(3, 3, 5, 5), polygon({{8, 2}, {11, 2}}, false)}));
    EXPECT_EQ(draw(open.get(), &plain), (std::vector<std::string>{
                                            "............",
                                            ".######.....",
                                            ".######.###.",
                                            ".##..##.....",
                                            ".##..##.....",
                                            ".######.....",
                                            ".######.....",
                                            "............",
                                        }));
    // A clip path: the clip white and the closed paths black; female
    // engraving turns both round.
    std::unique_ptr<CKEngraveArea> clipped(area({square(3, 3, 5, 5)}, square(1, 1, 7, 6)));
    const std::vector<std::string> cut = {
        "............", ".######.....", ".######.....", ".##..##.....",
        ".##..##.....", ".######.....", "............", "............",
    };
    EXPECT_EQ(draw(clipped.get(), &plain), cut);
    EXPECT_EQ(draw(clipped.get(), &female)[3], "...##.......");
    EXPECT_EQ(draw(clipped.get(), &female)[1], "............");
    // Through a transformer: moved right by 4 pixels.
    CKTransformer right(1, 0, 4, 0, 1, 0);
    EXPECT_EQ(draw(clipped.get(), &plain, nullptr, &right)[3], ".....##..##.");
    // A top-level child whose box misses the clip rectangle is left out.
    std::unique_ptr<CKEngraveArea> two(area({square(1, 1, 3, 3), square(8, 1, 10, 3)}));
    const CKRect left(0, 0, 5, 8);
    EXPECT_EQ(draw(two.get(), &plain, &left)[1], ".##.........");
    EXPECT_EQ(draw(two.get(), &plain)[1], ".##.....##..");
}

} // namespace
