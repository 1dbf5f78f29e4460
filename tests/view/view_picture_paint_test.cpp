// Pictures in the painted scene as they are placed: a turned picture shows
// turned, the corners of its box beside it keep the work area's black.
#include <gtest/gtest.h>

#include "document/bitmap_test_support.h"
#include "shapecore/model/transformer.h"
#include "view_test_support.h"

#include <cmath>
#include <string>

namespace {

constexpr COLORREF kBlack = 0;
constexpr COLORREF kWhite = 0xFFFFFF;

// A white picture of 400 x 200 mm at (300, 300), turned about its centre
// (500, 400) by 0, 30, 45, 90 and 137 degrees, in the fitted view (pixel =
// 0.56 mm + (74, 30)): the pixels over points of the picture (a grid of
// them, its edges kept a few pixels off) are white, those over the points
// of its box beside it (the corners of the box) stay black. Before, the
// picture was painted upright between two of its turned corners.
TEST(ViewScene, ATurnedPictureIsPaintedAsPlaced)
{
    for (double degrees : {0.0, 30.0, 45.0, 90.0, 137.0}) {
        ViewRig rig;
        bmp_test::DibShape shape;
        shape.width = 40;
        shape.height = 20;
        shape.pixel = [](int, int) { return 1u; };
        CKBitmap* bitmap = bmp_test::element(shape, 400, 200);
        bitmap->setOrigin(CKPoint(300, 300));
        const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
        bitmap->setTransformer(CKTransformer(c, -s, 500 - 500 * c + 400 * s, s, c, 400 - 500 * s - 400 * c));
        rig.doc.getRootCompound()->addChildElement(bitmap);
        bitmap->syncParent(rig.doc.getRootCompound());
        rig.paintFitted();
        const auto pixelOf = [](double x, double y) {
            return std::pair<int, int>(static_cast<int>(std::floor(0.56 * x + 74)), static_cast<int>(std::floor(0.56 * y + 30)));
        };
        const CKRect box = bitmap->getBBox();
        int over = 0, beside = 0;
        for (double u = -190; u <= 190; u += 10) {
            for (double v = -90; v <= 90; v += 10) {
                // A point of the picture, turned about its centre.
                const auto [px, py] = pixelOf(500 + u * c - v * s, 400 + u * s + v * c);
                EXPECT_EQ(rig.pixel(px, py), kWhite) << degrees << " at (" << u << ", " << v << ")";
                ++over;
            }
        }
        // Points of the box at least 10 mm beside the picture.
        for (double x = box.left + 5; x < box.right; x += 10) {
            for (double y = box.top + 5; y < box.bottom; y += 10) {
                const double u = (x - 500) * c + (y - 400) * s, v = -(x - 500) * s + (y - 400) * c;
                if (std::fabs(u) < 210 && std::fabs(v) < 110)
                    continue;
                const auto [px, py] = pixelOf(x, y);
                EXPECT_EQ(rig.pixel(px, py), kBlack) << degrees << " at (" << x << ", " << y << ")";
                ++beside;
            }
        }
        EXPECT_EQ(over, 39 * 19);
        if (degrees == 0.0 || degrees == 90.0)
            EXPECT_EQ(beside, 0) << degrees;
        else
            EXPECT_GT(beside, 100) << degrees;
    }
}

} // namespace
