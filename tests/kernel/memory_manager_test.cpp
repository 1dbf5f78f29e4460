#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shapecore/kernel/memory_manager.h"

namespace {

// The first byte in [from, to) that is not 0, or `to`.
size_t firstNonZero(const void* block, size_t from, size_t to)
{
    const auto* p = static_cast<const unsigned char*>(block);
    return static_cast<size_t>(std::find_if(p + from, p + to, [](unsigned char c) { return c != 0; }) - p);
}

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

TEST_F(MemoryManager, FirstFreeEntryAcrossWordAndLevelBoundaries)
{
    // 300,000 live blocks; entries freed in a scattered order come back
    // lowest first, then the table's next unused entry.
    const int32_t count = 300000;
    std::vector<void*> blocks(static_cast<size_t>(count));
    for (auto& p : blocks)
        p = geoAlloc(4);
    ASSERT_EQ(geoMemEntryCount(), count);
    const std::vector<int32_t> freed = {262144, 4097, 63, 299999, 0, 4096, 64, 262143, 4095, 1};
    for (int32_t i : freed)
        geoFree(blocks[static_cast<size_t>(i)]);
    std::vector<int32_t> order = freed;
    std::sort(order.begin(), order.end());
    order.push_back(count); // the first entry the table has not used
    for (int32_t expected : order) {
        void* p = geoAlloc(4);
        EXPECT_EQ(geoMemEntryOf(p), expected);
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int32_t entry = i < static_cast<size_t>(count) ? static_cast<int32_t>(i) : -1;
        if (entry >= 0 && std::find(freed.begin(), freed.end(), entry) != freed.end())
            continue;
        geoFree(blocks[i]);
    }
    EXPECT_EQ(geoMemBlocksInUse(), 0);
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

TEST_F(MemoryManager, ResizingAcrossBlockSizesKeepsContentsEntryAndZeroTail)
{
    // Small blocks share pooled areas, large ones stand alone: a block that
    // grows and shrinks through both keeps its bytes, its entry and its
    // exact size, and every grown byte reads 0.
    void* keep = geoAlloc(40); // a neighbour that must stay untouched
    ASSERT_NE(keep, nullptr);
    std::memset(keep, 0x5A, 40);
    auto* p = static_cast<unsigned char*>(geoAlloc(1));
    ASSERT_NE(p, nullptr);
    const int32_t entry = geoMemEntryOf(p);
    size_t size = 1;
    p[0] = 1;
    for (size_t next : {16u, 17u, 33u, 512u, 513u, 5000u, 300u, 8u, 500u, 2u, 0u, 64u}) {
        p = static_cast<unsigned char*>(geoRealloc(p, next));
        ASSERT_NE(p, nullptr) << next;
        const size_t want = next == 0 ? 1 : next;
        EXPECT_EQ(geoMemBlockSize(p), want) << next;
        EXPECT_EQ(geoMemEntryOf(p), entry) << next;
        for (size_t i = 0; i < std::min(size, want); ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i + 1)) << next << " at " << i;
        for (size_t i = size; i < want; ++i)
            ASSERT_EQ(p[i], 0) << next << " at " << i;
        for (size_t i = 0; i < want; ++i)
            p[i] = static_cast<unsigned char>(i + 1);
        size = want;
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(keep)[i], 0x5A);
    geoFree(p);
    geoFree(keep);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, LargeBlocksGrowAndShrinkInPlaceOrMovedWithExactSizes)
{
    // Large blocks, shrunk and grown again over bytes an earlier size wrote
    // (a block keeps spare room when it grows), keep their bytes, entry and
    // exact size, and every byte gained reads 0.
    auto* p = static_cast<unsigned char*>(geoAlloc(4500));
    ASSERT_NE(p, nullptr);
    const int32_t entry = geoMemEntryOf(p);
    size_t size = 4500;
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<unsigned char>(i % 251 + 1);
    for (size_t next : {5000u, 9000u, 7000u, 9500u, 13000u, 12000u, 13400u, 6000u, 4097u, 20000u, 19999u}) {
        p = static_cast<unsigned char*>(geoRealloc(p, next));
        ASSERT_NE(p, nullptr) << next;
        EXPECT_EQ(geoMemBlockSize(p), next);
        EXPECT_EQ(geoMemEntryOf(p), entry) << next;
        for (size_t i = 0; i < std::min(size, next); ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i % 251 + 1)) << next << " at " << i;
        EXPECT_EQ(firstNonZero(p, std::min(size, next), next), next) << next;
        for (size_t i = 0; i < next; ++i)
            p[i] = static_cast<unsigned char>(i % 251 + 1);
        size = next;
    }
    // Grown by a fixed step many times, as hit lists grow.
    for (int k = 0; k < 300; ++k) {
        const size_t next = size + 3200;
        p = static_cast<unsigned char*>(geoReallocUnzeroed(p, next));
        ASSERT_NE(p, nullptr) << next;
        EXPECT_EQ(geoMemBlockSize(p), next);
        for (size_t i = size; i < next; ++i)
            p[i] = static_cast<unsigned char>(i % 251 + 1);
        size = next;
    }
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(p[i], static_cast<unsigned char>(i % 251 + 1)) << i;
    geoFree(p);
    EXPECT_EQ(geoMemEntryOf(p), -1);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, AddressesInsideOrBetweenBlocksAreUnknown)
{
    auto* a = static_cast<char*>(geoAlloc(48));
    auto* b = static_cast<char*>(geoAlloc(48));
    auto* big = static_cast<char*>(geoAlloc(4096));
    ASSERT_TRUE(a != nullptr && b != nullptr && big != nullptr);
    for (const void* inner : {static_cast<const void*>(a + 1), static_cast<const void*>(a + 16),
                              static_cast<const void*>(big + 16)}) {
        EXPECT_EQ(geoMemEntryOf(inner), -1);
        EXPECT_EQ(geoMemBlockSize(inner), 0u);
        EXPECT_EQ(geoRealloc(const_cast<void*>(inner), 8), nullptr);
        geoFree(const_cast<void*>(inner));
    }
    EXPECT_EQ(geoMemBlocksInUse(), 3);
    geoFree(a);
    EXPECT_EQ(geoMemEntryOf(a), -1); // released, not reused yet
    EXPECT_EQ(geoMemEntryOf(b), 1);
    geoFree(b);
    geoFree(big);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, ReleasedMemoryIsReusedAndCleanUpTakesWhatIsLeft)
{
    // Two rounds of 100,000 small blocks of mixed sizes: the second round
    // fits in what the first released; blocks left over at clean-up are
    // released by it (the sanitizer build reports a leak otherwise).
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> blocks;
        for (int i = 0; i < 100000; ++i) {
            blocks.push_back(geoAlloc(static_cast<size_t>(1 + (i * 37) % 700)));
            ASSERT_NE(blocks.back(), nullptr);
        }
        for (size_t i = 0; i < blocks.size(); i += 3)
            geoFree(blocks[i]);
        for (size_t i = 1; i < blocks.size(); i += 3)
            geoFree(blocks[i]);
        EXPECT_EQ(geoMemBlocksInUse(), 33333);
        for (size_t i = 2; i < blocks.size(); i += 3)
            geoFree(blocks[i]);
        EXPECT_EQ(geoMemBlocksInUse(), 0);
    }
    for (int i = 0; i < 1000; ++i)
        geoAlloc(static_cast<size_t>(i));
    EXPECT_EQ(geoMemBlocksInUse(), 1000);
}

TEST_F(MemoryManager, ZeroFilledBlocksReadZeroAfterReuseOfDirtiedMemory)
{
    // Blocks of every kind of size are handed out without zero-filling,
    // written all over and released; the zero-filled blocks that take their
    // place (the same chunks, reused and retired slabs, large blocks) must
    // read 0 throughout, and so must the tail a block gains when it grows
    // again within its chunk.
    const std::vector<size_t> sizes = {1, 16, 17, 48, 500, 512, 513, 3000, 4096, 4097, 70000};
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> dirty;
        for (int i = 0; i < 3000; ++i) {
            const size_t n = sizes[static_cast<size_t>(i) % sizes.size()];
            void* p = geoAllocUnzeroed(n);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(geoMemBlockSize(p), n);
            std::memset(p, 0xFF, n);
            dirty.push_back(p);
        }
        for (void* p : dirty)
            geoFree(p);
        ASSERT_EQ(geoMemBlocksInUse(), 0);
        std::vector<void*> clean;
        for (int i = 0; i < 3000; ++i) {
            const size_t n = sizes[static_cast<size_t>(i) % sizes.size()];
            auto* p = static_cast<unsigned char*>(geoAlloc(n));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(firstNonZero(p, 0, n), n) << n;
            std::memset(p, 0xFF, n);
            clean.push_back(p);
        }
        for (void* p : clean)
            geoFree(p);
    }
    struct Resize {
        size_t from, down, up; // the three sizes share one chunk
    };
    for (const Resize& r : {Resize{48, 33, 48}, Resize{3072, 2900, 3072}, Resize{16, 1, 16}}) {
        auto* p = static_cast<unsigned char*>(geoAllocUnzeroed(r.from));
        std::memset(p, 0xFF, r.from);
        ASSERT_EQ(geoRealloc(p, r.down), p) << r.from;
        ASSERT_EQ(geoRealloc(p, r.up), p) << r.from;
        EXPECT_EQ(firstNonZero(p, r.down, r.up), r.up) << r.from;
        geoFree(p);
    }
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, UnzeroedCallsKeepTheTableRules)
{
    // Entries, sizes, lookups and contents behave as for the zero-filled
    // calls; a grown block keeps its bytes whichever layer it moves to.
    void* a = geoAlloc(8);
    auto* b = static_cast<unsigned char*>(geoAllocUnzeroed(20));
    void* c = geoAllocUnzeroed(0);
    EXPECT_EQ(geoMemEntryOf(a), 0);
    EXPECT_EQ(geoMemEntryOf(b), 1);
    EXPECT_EQ(geoMemEntryOf(c), 2);
    EXPECT_EQ(geoMemBlockSize(c), 1u);
    for (int i = 0; i < 20; ++i)
        b[i] = static_cast<unsigned char>(i + 1);
    size_t size = 20;
    for (size_t next : {40u, 1000u, 5000u, 9000u, 100u}) {
        b = static_cast<unsigned char*>(geoReallocUnzeroed(b, next));
        ASSERT_NE(b, nullptr) << next;
        EXPECT_EQ(geoMemEntryOf(b), 1) << next;
        EXPECT_EQ(geoMemBlockSize(b), next);
        for (size_t i = 0; i < std::min<size_t>(size, next); ++i)
            ASSERT_EQ(b[i], static_cast<unsigned char>(i + 1)) << next << " at " << i;
        for (size_t i = 0; i < next; ++i)
            b[i] = static_cast<unsigned char>(i + 1);
        size = next;
    }
    int local = 0;
    EXPECT_EQ(geoReallocUnzeroed(&local, 8), nullptr);
    EXPECT_EQ(geoReallocUnzeroed(nullptr, 8), nullptr);
    EXPECT_EQ(geoAllocArrayUnzeroed<double>(-1), nullptr);
    geoMemFailAfter(0);
    EXPECT_EQ(geoAllocUnzeroed(8), nullptr);
    EXPECT_EQ(geoReallocUnzeroed(b, 200), nullptr);
    geoMemFailAfter(-1);
    EXPECT_EQ(geoMemEntryOf(b), 1); // the failed resize kept the block
    for (void* p : {a, static_cast<void*>(b), c})
        geoFree(p);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

TEST_F(MemoryManager, AddressesOfReleasedSlabsAreUnknownAndTheirMemoryComesBackZero)
{
    // Blocks of 4 KiB filling more slabs than are kept ready after release
    // and than wait as surplus (so that a sweep gives the pages of some back
    // to the system while others stay surplus): once all are released the
    // old addresses are unknown and freeing them again changes nothing; the
    // zero-filled blocks made next, in reused and recommitted slabs alike,
    // read 0.
    const size_t n = 4096;
    std::vector<void*> blocks;
    for (int i = 0; i < 36000; ++i) {
        blocks.push_back(geoAllocUnzeroed(n));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 0xFF, n);
    }
    for (void* p : blocks)
        geoFree(p);
    for (size_t i = 0; i < blocks.size(); i += 997) {
        EXPECT_EQ(geoMemEntryOf(blocks[i]), -1) << i;
        EXPECT_EQ(geoMemBlockSize(blocks[i]), 0u);
        EXPECT_EQ(geoRealloc(blocks[i], 8), nullptr);
        geoFree(blocks[i]);
    }
    EXPECT_EQ(geoMemBlocksInUse(), 0);
    for (void*& p : blocks) {
        p = geoAlloc(n);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(firstNonZero(p, 0, n), n);
    }
    EXPECT_EQ(geoMemEntryOf(blocks[0]), 0);
    for (void* p : blocks)
        geoFree(p);
    EXPECT_EQ(geoMemBlocksInUse(), 0);
}

} // namespace
