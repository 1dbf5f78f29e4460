// Ordering helpers of the RD element passes: rows by box bottoms and the
// second head's partner taken out of a band.
#include "orvex/rdctl/rd_element_order.h"
#include "shapecore/model/path.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(RdElementOrder, GroupIntoRowsByBottomWithinAFifthOfTheHeight)
{
    // Heights 10: bottoms 100 and 101.5 share a row (1.5 < 2), 103 does not.
    CKPath a(CKRect(30, 90, 40, 100));
    CKPath b(CKRect(0, 91.5, 10, 101.5));
    CKPath c(CKRect(5, 93, 15, 103));
    std::vector<CKElement*> in{&a, &b, &c};
    std::vector<CKElement*> out;
    groupIntoRows(in, out);
    EXPECT_TRUE(in.empty());
    EXPECT_EQ(out, (std::vector<CKElement*>{&b, &a, &c}));
    // A row above comes first whatever the order given.
    CKPath high(CKRect(50, 10, 60, 20));
    in = {&c, &high};
    out.clear();
    groupIntoRows(in, out);
    EXPECT_EQ(out, (std::vector<CKElement*>{&high, &c}));
}

TEST(RdElementOrder, TakeNextInBandPrefersTheHeadDistance)
{
    CKPath e(CKRect(0, 0, 10, 10));
    CKPath far(CKRect(200, 0, 210, 10));
    CKPath near(CKRect(83.45, 0, 93.45, 10));
    std::vector<std::vector<CKElement*>> band{{&e, &far, &near}};
    EXPECT_EQ(takeNextInBand(band, &e, 83.5, false, 0.1), &near);
    EXPECT_EQ(band[0], (std::vector<CKElement*>{&far}));
    // No element at the distance: the first one at least that far.
    band = {{&e, &far}};
    EXPECT_EQ(takeNextInBand(band, &e, 83.5, false, 0.1), &far);
    EXPECT_TRUE(band[0].empty());
    // Walking backward, only what comes before e in the group follows it.
    band = {{&near, &e}};
    EXPECT_EQ(takeNextInBand(band, &e, 83.5, true, 0.1), &near);
    // e in no group: nothing.
    band = {{&far}};
    EXPECT_EQ(takeNextInBand(band, &e, 83.5, false, 0.1), nullptr);
    EXPECT_EQ(band[0].size(), 1u);
}
