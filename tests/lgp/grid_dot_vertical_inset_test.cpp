// The outline of a vertical dot grid with an inset: the inset lies in the
// grid's own frame, the frame box is taken after the grid's turn, so the
// outline follows the turned inset box (x' = y, y' = h - x about the
// grid's square corner).
#include <gtest/gtest.h>

#include "orvex/lgp/grid_dot.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/path.h"

TEST(LgpGridOutline, VerticalGridTurnsItsInsetBox)
{
    for (int vertical : {0, 1}) {
        CKGridDot grid;
        grid.m_dGridWidth = 10.0;
        grid.m_dGridHeight = 6.0;
        grid.m_dRowDistance = 1.0;
        grid.m_dColDistance = 1.0;
        grid.m_dGridSize = 0.5;
        grid.m_bGridVert = vertical;
        ASSERT_TRUE(grid.generateDots(0));
        const double h = grid.m_ptExtent.y - grid.m_ptOrigin.y;
        auto* inset = new CKPath(CKPoint(1, 1));
        inset->addSegment(new CKLineTo(CKPoint(3, 1)));
        inset->addSegment(new CKLineTo(CKPoint(3, 2)));
        inset->addSegment(new CKLineTo(CKPoint(1, 2)));
        inset->addSegment(new CKLineTo(CKPoint(1, 1)));
        grid.setInsetEle(inset);
        CKElement* outline = grid.getOutline(true);
        ASSERT_NE(outline, nullptr);
        const CKRect box = outline->getBBox();
        const double ox = grid.m_ptOrigin.x, oy = grid.m_ptOrigin.y;
        if (vertical == 0) {
            EXPECT_NEAR(box.left, 1.0, 1e-9);
            EXPECT_NEAR(box.top, 1.0, 1e-9);
            EXPECT_NEAR(box.right, 3.0, 1e-9);
            EXPECT_NEAR(box.bottom, 2.0, 1e-9);
        } else {
            // About (ox + h/2, oy + h/2): x' = y - oy + ox, y' = oy + h - (x - ox).
            EXPECT_NEAR(box.left, 1.0 - oy + ox, 1e-9);
            EXPECT_NEAR(box.right, 2.0 - oy + ox, 1e-9);
            EXPECT_NEAR(box.top, oy + h - (3.0 - ox), 1e-9);
            EXPECT_NEAR(box.bottom, oy + h - (1.0 - ox), 1e-9);
        }
    }
}
