#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shapecore/kernel/memory_manager.h"

namespace {

class MemoryManager : public ::testing::Test {
protected:
    void SetUp() override { geoMemInit(); }
    void TearDown() override { geoMemCleanUp(); }
};

TEST(MemoryManagerLifecycle, RequestsOutsideTheWindowAnswerNull)
{
    EXPECT_EQ(geoMemEntryCount(), 0);
    EXPECT_EQ(geoAlloc(16), nullptr);
    geoMemInit();
    EXPECT_EQ(geoMemEntryCount(), 100);
    void* p = geoAlloc(16);
    ASSERT_NE(p, nullptr);
    geoMemCleanUp();
    EXPECT_EQ(geoMemEntryCount(), 0);
    EXPECT_EQ(geoAlloc(16), nullptr);
    EXPECT_EQ(geoRealloc(p, 32), nullptr);
    geoFree(p); // ignored: the table is gone and the block with it
}

TEST_F(MemoryManager, BlocksAreZeroFilledAndGrowthIsZeroFilled)
{
    auto* p = static_cast<unsigned char*>(geoAlloc(10));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 10);
    auto* q = static_cast<unsigned char*>(geoRealloc(p, 20));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(q[i], 0xAB);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(q[i], 0) << i;
    EXPECT_EQ(geoMemBlockSize(q), 20u);
    geoFree(q);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, TableGrowsByHundredAndReusesTheFirstFreeEntry)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(geoAlloc(8));
    EXPECT_EQ(geoMemEntryCount(), 100);
    blocks.push_back(geoAlloc(8)); // the 101st block
    EXPECT_EQ(geoMemEntryCount(), 200);
    EXPECT_EQ(geoMemEntryOf(blocks[100]), 100);

    geoFree(blocks[57]);
    geoFree(blocks[13]);
    void* a = geoAlloc(8);
    EXPECT_EQ(geoMemEntryOf(a), 13);
    void* b = geoAlloc(8);
    EXPECT_EQ(geoMemEntryOf(b), 57);
    void* c = geoAlloc(8);
    EXPECT_EQ(geoMemEntryOf(c), 101);
    blocks[13] = a;
    blocks[57] = b;
    blocks.push_back(c);
    for (void* p : blocks)
        geoFree(p);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
    EXPECT_EQ(geoMemEntryCount(), 200); // the table never shrinks
}

TEST_F(MemoryManager, UnknownAddressesAreIgnored)
{
    int local = 0;
    EXPECT_EQ(geoRealloc(&local, 64), nullptr);
    geoFree(&local);
    geoFree(nullptr);
    EXPECT_EQ(geoRealloc(nullptr, 8), nullptr);
    void* p = geoAlloc(8);
    geoFree(p);
    geoFree(p); // a second free of the same address is unknown by now
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, ResizeKeepsTheEntryAndFindsTheBlockByItsNewAddress)
{
    void* p = geoAlloc(8);
    const int32_t entry = geoMemEntryOf(p);
    void* q = geoRealloc(p, 1 << 20);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(geoMemEntryOf(q), entry);
    if (q != p) {
        EXPECT_EQ(geoMemEntryOf(p), -1);
    }
    geoFree(q);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, FailedResizeLeavesTheOldBlockRecorded)
{
    void* p = geoAlloc(8);
    EXPECT_EQ(geoRealloc(p, SIZE_MAX - 8), nullptr);
    EXPECT_EQ(geoMemEntryOf(p), 0);
    geoFree(p);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, TypedArraysRejectSizesThatDoNotFit)
{
    EXPECT_EQ(geoAllocArray<double>(-1), nullptr);
    EXPECT_EQ(geoAllocArray<double>(INT64_MAX), nullptr);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, CopyBytesNeedsBothAddresses)
{
    char src[4] = {1, 2, 3, 4};
    char dst[4] = {};
    EXPECT_EQ(geoCopyBytes(dst, 4, src), 1);
    EXPECT_EQ(std::memcmp(dst, src, 4), 0);
    EXPECT_EQ(geoCopyBytes(nullptr, 4, src), 0);
    EXPECT_EQ(geoCopyBytes(dst, 4, nullptr), 0);
}

TEST_F(MemoryManager, ManyLiveBlocksStayFast)
{
    // 200,000 live blocks freed in an interleaved order: lookups by address
    // and the first-free search must not be linear for this to finish.
    std::vector<void*> blocks(200000);
    for (auto& p : blocks)
        p = geoAlloc(4);
    EXPECT_EQ(geoMemEntryCount(), 200000);
    for (size_t i = 0; i < blocks.size(); i += 2)
        geoFree(blocks[i]);
    void* again = geoAlloc(4);
    EXPECT_EQ(geoMemEntryOf(again), 0);
    geoFree(again);
    for (size_t i = 1; i < blocks.size(); i += 2)
        geoFree(blocks[i]);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

} // namespace
