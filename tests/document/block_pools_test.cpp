// Block pools of the scan-line machinery.
#include <gtest/gtest.h>

#include "orvex/document/block_pools.h"

#include <set>

namespace {

TEST(BlockPools, RecyclesTheMostRecentlyReleasedFirstAndGrowsByBlocks)
{
    // Three records fit into a block, so the fourth span is the first that needs a second block.
    CKSpanPool pool(3);
    CKSpan* a = makeSpan(1, 2, &pool, 7);
    CKSpan* b = makeSpan(3, 4, &pool, 8);
    CKSpan* c = makeSpan(5, 6, &pool, 9);
    EXPECT_EQ(pool.getBlockCount(), 1u);
    CKSpan* d = makeSpan(7, 8, &pool, 10);
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(a->start, 1);
    EXPECT_EQ(c->end, 6);
    EXPECT_EQ(d->data, 10);

    // The free list is last in, first out: `a` is released last and must come back first.
    pool.release(b);
    pool.release(a);
    EXPECT_EQ(pool.allocate(), a);
    EXPECT_EQ(pool.allocate(), b);
    // A new record is handed out cleared.
    CKSpan* e = pool.allocate();
    EXPECT_EQ(e->start, 0);
    EXPECT_EQ(e->data, 0);
    std::set<CKSpan*> distinct{a, b, c, d, e};
    EXPECT_EQ(distinct.size(), 5u);
}

TEST(BlockPools, ReleaseSpansEmptiesTheList)
{
    CKSpanPool pool(1000);
    CPtrList spans;
    // 2500 spans need three blocks of 1000, the last one half used.
    for (int i = 0; i < 2500; ++i)
        spans.AddTail(makeSpan(i, i + 0.5, &pool, i));
    EXPECT_EQ(pool.getBlockCount(), 3u);
    releaseSpans(spans, &pool);
    EXPECT_TRUE(spans.IsEmpty());
    // Everything comes back from the free list: no new block.
    for (int i = 0; i < 2500; ++i)
        makeSpan(0, 1, &pool, 0);
    EXPECT_EQ(pool.getBlockCount(), 3u);
}

TEST(BlockPools, FixedPoolRecordsOfAnySize)
{
    CKFixedPool pool(32, 2);
    // A record of 32 bytes holds four doubles, and neighbouring records lie exactly that far
    // apart. r1[3] is the last double of its record.
    auto* r1 = static_cast<double*>(pool.allocate());
    auto* r2 = static_cast<double*>(pool.allocate());
    EXPECT_EQ(reinterpret_cast<char*>(r2) - reinterpret_cast<char*>(r1), 32);
    r1[3] = 4.5;
    pool.release(r1);
    auto* r3 = static_cast<double*>(pool.allocate());
    EXPECT_EQ(r3, r1);
    // The 4.5 written before the release must be gone: a recycled record is cleared over its whole
    // length.
    EXPECT_EQ(r3[3], 0);
}

} // namespace
