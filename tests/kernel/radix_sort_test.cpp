/*
 * Checks an in-place radix sort of records keyed by a double against a stable comparison sort.
 * Each test numbers its values by input place, takes the expected order from a copy before the
 * sort overwrites the items, and then compares the two position by position. Since equal values
 * carry different places, a tie that changed order shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "shapecore/kernel/radix_sort.h"

namespace {

struct Item {
    double value;
    int32_t at; // the item's place before the sort
};

// The order a stable comparison sort gives: by value (-0 equal to +0), then
// by place.
std::vector<Item> expected(std::vector<Item> items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item& l, const Item& r) { return l.value < r.value; });
    return items;
}

void expectOrder(const std::vector<Item>& got, const std::vector<Item>& want)
{
    // ASSERT leaves this helper at once, so the loop cannot index past the shorter vector.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].at, want[i].at) << "position " << i;
        // -0.0 == 0.0 holds, so comparing the values would miss a zero whose sign was lost; the
        // sign bit is compared instead.
        EXPECT_EQ(std::signbit(got[i].value), std::signbit(want[i].value)) << "position " << i;
    }
}

std::vector<Item> numbered(const std::vector<double>& values)
{
    std::vector<Item> items;
    for (size_t i = 0; i < values.size(); ++i)
        items.push_back(Item{values[i], static_cast<int32_t>(i)});
    return items;
}

TEST(RadixSort, OrdersSignsMagnitudesAndZerosAsTheNumbersAndKeepsTiesInPlace)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> values = {3.5,  -0.0, -2.0, 0.0,   1e300, -1e-300, tiny, -tiny, -inf, inf, 3.5,
                                        -2.0, 0.0,  -0.0, 1e-300, -1e300, 2.0,   -3.5, 7.0,  -7.0, 0.5, -0.5};
    std::vector<Item> items = numbered(values);
    const std::vector<Item> want = expected(items);
    ASSERT_TRUE(geoRadixSortByValue(items.data(), static_cast<int32_t>(items.size()),
                                    [](const Item& x) { return x.value; }));
    expectOrder(items, want);
}

TEST(RadixSort, MatchesAStableSortOnSweepLikeData)
{
    // Low ends of boxes: many equal values (a grid), values sharing their
    // high bytes, both signs, and every size from none to thousands.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grid(-300, 300);
    std::uniform_real_distribution<double> fine(-1.0, 1.0);
    for (const int n : {0, 1, 2, 3, 255, 256, 1000, 5000}) {
        std::vector<double> values;
        // Indexes 0, 3, 6 and so on draw whole numbers from [-300, 300], which repeat often; the
        // rest lie within 0.001 of a whole number in [200, 800].
        for (int i = 0; i < n; ++i)
            values.push_back(i % 3 == 0 ? grid(rng) : 500.0 + grid(rng) + fine(rng) * 1e-3);
        std::vector<Item> items = numbered(values);
        const std::vector<Item> want = expected(items);
        ASSERT_TRUE(geoRadixSortByValue(items.data(), n, [](const Item& x) { return x.value; })) << n;
        expectOrder(items, want);
    }
}

} // namespace
