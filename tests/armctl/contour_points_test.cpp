// Geometry and corner speeds of a contour's planned points, worked by hand.
#include <gtest/gtest.h>

#include "orvex/armctl/contour_points.h"
#include "orvex/jobs/planner_records.h"
#include "shapecore/model/line_to.h"
#include "shapecore/model/lists.h"

namespace {

// The cast is not checked, so a list passed here must hold nothing but CKArmPowerPoint objects,
// and i must lie within it.
CKArmPowerPoint* at(CKObList& list, int i) { return static_cast<CKArmPowerPoint*>(list.GetAt(list.FindIndex(i))); }

TEST(ContourPoints, GeometryAndCornerSpeedsOfAnL)
{
    // Start (0,0): the zero-length line at the start, then (3,4) and (3,0).
    CKObList points;
    points.AddTail(new CKArmPowerPoint(new CKLineTo(0, 0), 1));
    points.AddTail(new CKArmPowerPoint(new CKLineTo(3, 4), 1));
    points.AddTail(new CKArmPowerPoint(new CKLineTo(3, 0), 0));
    computePointGeometry(points, CKPoint(0, 0));
    EXPECT_EQ(at(points, 0)->m_bytes[kPowerPointFirst], 1);
    // A point's end fields describe the line leaving it and its start fields the line arriving.
    // Here (0,0) to (3,4) has length 5, and 4 / 5 gives the 0.8 below.
    EXPECT_DOUBLE_EQ(at(points, 0)->m_dEndLength, 5.0);
    EXPECT_DOUBLE_EQ(at(points, 1)->m_dStartDx, 3.0);
    EXPECT_DOUBLE_EQ(at(points, 1)->m_startDirection.y, 0.8);
    EXPECT_DOUBLE_EQ(at(points, 1)->m_dEndDy, -4.0);
    EXPECT_DOUBLE_EQ(at(points, 1)->m_endDirection.y, -1.0);
    EXPECT_EQ(at(points, 2)->m_bytes[kPowerPointLast], 1);
    // No line leaves the last point; its end length is then 1 while its end dx stays 0.
    EXPECT_EQ(at(points, 2)->m_dEndLength, 1.0);
    EXPECT_EQ(at(points, 2)->m_dEndDx, 0.0);
    EXPECT_EQ(at(points, 2)->m_bytes[kPowerPointLaser], 0);

    // The turn at (3,4) is acos(-0.8) = 143.13 degrees; the table gives
    // working * (1 - angle / 180) here, 100 * 0.2048 = 20.48 mm/s.
    double seenAngle = -1;
    setCornerSpeeds(points, 100.0, 10.0, [&](double angle, double speed) {
        seenAngle = angle;
        return speed * (1.0 - angle / 180.0);
    });
    EXPECT_NEAR(seenAngle, 143.130102354, 1e-6);
    // The two ends of the contour take the lowest speed, 10, and not a value from the table.
    EXPECT_DOUBLE_EQ(at(points, 0)->m_dEndSpeed, 10.0);
    EXPECT_NEAR(at(points, 1)->m_dStartSpeed, 100.0 * (1.0 - 143.130102354 / 180.0), 1e-6);
    // The leaving line runs straight along Y, so its Y share is the full speed, positive although
    // the direction is -1.
    EXPECT_NEAR(at(points, 1)->m_dEndSpeedY, at(points, 1)->m_dEndSpeed, 1e-9);
    EXPECT_DOUBLE_EQ(at(points, 2)->m_dStartSpeed, 10.0);

    // A table below the lowest speed gives the lowest speed.
    setCornerSpeeds(points, 100.0, 30.0, [](double, double) { return 5.0; });
    EXPECT_DOUBLE_EQ(at(points, 1)->m_dStartSpeed, 30.0);
    EXPECT_DOUBLE_EQ(at(points, 1)->m_dEndSpeed, 30.0);
}

TEST(ContourPoints, OnePointIsFirstAndLast)
{
    CKObList points;
    points.AddTail(new CKArmPowerPoint(new CKLineTo(2, 2), 1));
    computePointGeometry(points, CKPoint(2, 2));
    EXPECT_EQ(at(points, 0)->m_bytes[kPowerPointFirst], 1);
    EXPECT_EQ(at(points, 0)->m_bytes[kPowerPointLast], 1);
    EXPECT_EQ(at(points, 0)->m_dEndLength, 1.0);
    // The contour starts on the point itself, so the arriving length is 0, while the missing
    // leaving line again counts as 1.
    EXPECT_EQ(at(points, 0)->m_dStartLength, 0.0);
}

} // namespace
