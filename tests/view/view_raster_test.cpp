// Rasterised engraving areas against hand-worked pixels: the region to
// engrave is 1, holes 0, open paths 1-pixel lines, whatever the layer's
// screen colour; nothing for an area under one millimetre.
#include <gtest/gtest.h>

#include <memory>

#include "orvex/document/bitmap.h"
#include "orvex/document/engrave_area.h"
#include "orvex/settings/engrave_setting.h"
#include "view_test_support.h"

namespace {

// The bit at (x, y), y counted from the top, of a bitmap element's 1-bit image.
int bitAt(const CKBitmap& bitmap, int x, int y)
{
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(bitmap.getImage());
    const int width = header->biWidth, height = header->biHeight;
    const size_t stride = static_cast<size_t>((width + 31) / 32) * 4;
    const BYTE* rows = bitmap.getImage() + header->biSize + 2 * sizeof(RGBQUAD);
    const BYTE* row = rows + static_cast<size_t>(height - 1 - y) * stride;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

struct AreaRig : ViewRig {
    // A 10 mm square outline with a closed hole (2, 2)-(4, 4) and an open
    // line from (6, 5) to (9, 5) inside, on an engraving layer drawn black
    // on screen.
    CKEngraveArea* makeArea(bool narrow = false)
    {
        auto* area = new CKEngraveArea(new CKPath(CKRect(0, 0, narrow ? 0.5 : 10.0, 10.0)), 0);
        if (!narrow) {
            area->addChildElement(new CKPath(CKRect(2, 2, 4, 4)));
            auto* line = new CKPath(CKPoint(6, 5));
            line->addSegment(new CKLineTo(9, 5));
            area->addChildElement(line);
        }
        area->setColorIndex(doc.getEngravingPalette()->findOrAddColor(RGB(0, 0, 0)));
        doc.getRootCompound()->addChildElement(area);
        area->syncParent(doc.getRootCompound());
        return area;
    }
};

TEST(ViewRasterize, AreaRegionsHolesAndOpenPaths)
{
    AreaRig rig;
    CKEngraveArea* area = rig.makeArea();
    ASSERT_EQ(area->getBBox(), CKRect(0, 0, 10, 10));
    std::unique_ptr<CKBitmap> bitmap(rig.view->rasterizeElement(area, 100, 100));  // 10 pixels per mm
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getPixelWidth(), 100);
    EXPECT_EQ(bitmap->getPixelHeight(), 100);
    EXPECT_EQ(bitmap->getColorIndex(), 0);
    EXPECT_EQ(bitmap->getBBox(), CKRect(0, 0, 10, 10));
    EXPECT_EQ(bitAt(*bitmap, 10, 10), 1);   // (1, 1) mm: engraved
    EXPECT_EQ(bitAt(*bitmap, 95, 95), 1);
    EXPECT_EQ(bitAt(*bitmap, 30, 30), 0);   // (3, 3) mm: the hole
    EXPECT_EQ(bitAt(*bitmap, 21, 30), 0);
    EXPECT_EQ(bitAt(*bitmap, 19, 30), 1);

    // Female engraving: the outline is left, the closed children and the
    // open line are engraved.
    rig.doc.getEngravingPalette()->getEngraveSetting(area->getColorIndex())->m_femaleEngraving = 1;
    bitmap.reset(rig.view->rasterizeElement(area, 100, 100));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitAt(*bitmap, 10, 10), 0);
    EXPECT_EQ(bitAt(*bitmap, 30, 30), 1);
    EXPECT_EQ(bitAt(*bitmap, 75, 50), 1);   // on the line y = 5 mm
    EXPECT_EQ(bitAt(*bitmap, 75, 52), 0);
}

TEST(ViewRasterize, NothingUnderOneMillimetreOrForOtherElements)
{
    AreaRig rig;
    CKEngraveArea* small = rig.makeArea(true);
    EXPECT_EQ(rig.view->rasterizeElement(small, 100, 100), nullptr);
    CKEngraveArea* area = rig.makeArea();
    EXPECT_EQ(rig.view->rasterizeElement(area, 0, 100), nullptr);
    CKPath* path = rig.addPath({CKPoint(0, 0), CKPoint(10, 10)});
    EXPECT_EQ(rig.view->rasterizeElement(path, 100, 100), nullptr);
}

}  // namespace
