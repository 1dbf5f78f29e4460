#include "orvex/machine/speed_chart.h"

#include <gtest/gtest.h>

TEST(SpeedChart, FitsTheDataExtentCentred)
{
    CKSpeedChartModel m;
    m.setClientSize(420, 320); // drawing area 400 x 300
    m.fitData();               // 0..1000 both ways: scale (300 - 20) / 1000
    EXPECT_DOUBLE_EQ(m.scale(), 0.28);
    EXPECT_DOUBLE_EQ(m.x0(), (400 - 0.28 * 1000) / 2 + 20);
    EXPECT_DOUBLE_EQ(m.y0(), (300 - 0.28 * 1000) / 2 + 20);
    // At least 10 pixels spare each side of the area, x and y one scale.
    EXPECT_GE(m.toLogicalY(0), 30);
    EXPECT_LE(m.toLogicalY(1000), 320 - 10);
    // A flat rectangle fits by its width; a point changes nothing.
    m.fitRect({0, 5, 200, 5});
    EXPECT_DOUBLE_EQ(m.scale(), (400 - 20) / 200.0);
    m.fitRect({3, 3, 3, 3});
    EXPECT_DOUBLE_EQ(m.scale(), (400 - 20) / 200.0);
}

TEST(SpeedChart, RulerStepsMarksAndMagnitude)
{
    struct Case {
        double zoom, step;
    };
    for (Case c : {Case{1, 5}, Case{4, 2}, Case{0.3, 20}, Case{20, 1}, Case{0.01, 500}, Case{2, 2}, Case{0.5, 10}})
        EXPECT_DOUBLE_EQ(CKSpeedChartModel::rulerStep(c.zoom), c.step) << c.zoom;
    EXPECT_EQ(CKSpeedChartModel::markLength(50, 5), 7);
    EXPECT_EQ(CKSpeedChartModel::markLength(-25, 5), 3);
    EXPECT_EQ(CKSpeedChartModel::markLength(10, 5), 2);
    EXPECT_DOUBLE_EQ(CKSpeedChartModel::floorToStep(-7, 5), -10);
    EXPECT_DOUBLE_EQ(CKSpeedChartModel::magnitude(3, 4), 5);
}

TEST(SpeedChart, ZoomLimitsAndClicks)
{
    CKSpeedChartModel m;
    m.setClientSize(420, 320);
    m.fitData();
    // A drag of 3 pixels or less is a click: the zoom doubles about the
    // point where the button went up, which stays under the mouse.
    const double before = m.scale();
    const double wx = m.toWorldX(203), wy = m.toWorldY(320 - 103);
    EXPECT_TRUE(m.zoomByMouse(200, 100, 203, 103));
    EXPECT_DOUBLE_EQ(m.scale(), 2 * before);
    EXPECT_NEAR(m.toLogicalX(wx), 203, 1e-9);
    EXPECT_NEAR(m.toLogicalY(wy), 320 - 103, 1e-9);
    // A real drag fits its rectangle.
    m.fitData();
    EXPECT_TRUE(m.zoomByMouse(100, 100, 200, 200));
    EXPECT_GT(m.scale(), before);
    // Zoom-out refuses below 0.05; zoom-in refuses above 100, 100 still zooms.
    CKSpeedChartModel z;
    z.setClientSize(420, 320);
    z.fitRect({0, 0, 2.8, 2.8}); // scale exactly 100
    EXPECT_DOUBLE_EQ(z.scale(), 100);
    EXPECT_TRUE(z.zoomByMouse(50, 50, 50, 50));
    EXPECT_FALSE(z.zoomByMouse(50, 50, 50, 50));
    z.fitRect({0, 0, 7000, 7000}); // 0.04
    EXPECT_DOUBLE_EQ(z.scale(), 0.04);
    EXPECT_FALSE(z.zoomOut());
    z.fitRect({0, 0, 2800, 2800}); // 0.1
    EXPECT_TRUE(z.zoomOut());
    EXPECT_DOUBLE_EQ(z.scale(), 0.05);
}

TEST(SpeedChart, ScrollBarsOfTheFittedExtent)
{
    CKSpeedChartModel m;
    m.setClientSize(420, 320);
    m.fitData();
    // The extent is twice the data both ways: 560 logical pixels.
    CKChartScroll h = m.horizontalScroll(), v = m.verticalScroll();
    EXPECT_EQ(h.page, static_cast<int>(400 * 100 / 560.0));
    EXPECT_EQ(h.pos, static_cast<int>((10 - m.toLogicalX(-500)) * 100 / 560.0));
    EXPECT_EQ(v.page, static_cast<int>(300 * 100 / 560.0));
    EXPECT_EQ(v.pos, static_cast<int>((m.toLogicalY(1500) - 320) * (100 - v.page) / (560.0 - 300)));
}
