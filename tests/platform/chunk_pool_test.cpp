#include "platform/chunk_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif

namespace {

// Fills each chunk with its own byte pattern and checks that every chunk
// still holds its pattern, so overlapping chunks show.
void fill(const std::vector<unsigned char*>& chunks, size_t size)
{
    for (size_t i = 0; i < chunks.size(); ++i)
        std::memset(chunks[i], static_cast<int>(i * 7 + 1) & 0xFF, size);
}
bool intact(const std::vector<unsigned char*>& chunks, size_t size)
{
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto expected = static_cast<unsigned char>((i * 7 + 1) & 0xFF);
        for (size_t b = 0; b < size; ++b)
            if (chunks[i][b] != expected)
                return false;
    }
    return true;
}

} // namespace

// Every size class, over several slabs: chunks are distinct, aligned for
// objects of their size, keep their bytes, and the slabs go back once all is
// released (but the last one with room).
TEST(ChunkPool, ChunksOfEverySizeAreDistinctAlignedAndReturned)
{
    struct Case {
        size_t size;
        size_t count;
    };
    const Case cases[] = {{1, 1000}, {8, 300000}, {24, 100000}, {56, 80000}, {104, 50000},
                          {192, 30000}, {200, 5000}, {512, 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const size_t slabsBefore = platform::pooledSlabCount(c.size);
        const size_t bytesBefore = platform::pooledBytesInUse();
        std::vector<unsigned char*> chunks;
        for (size_t i = 0; i < c.count; ++i)
            chunks.push_back(static_cast<unsigned char*>(platform::pooledAllocate(c.size)));
        const size_t rounded = (c.size + 7) / 8 * 8;
        EXPECT_EQ(platform::pooledBytesInUse() - bytesBefore, c.count * rounded);
        const size_t alignment = rounded % 16 == 0 ? 16 : 8;
        for (unsigned char* p : chunks)
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u);
        std::vector<unsigned char*> sorted(chunks);
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_GE(static_cast<size_t>(sorted[i] - sorted[i - 1]), c.size) << "chunks overlap";
        fill(chunks, c.size);
        EXPECT_TRUE(intact(chunks, c.size));
        // Every other chunk released and handed out again: the rest keep their bytes.
        for (size_t i = 0; i < chunks.size(); i += 2)
            platform::pooledRelease(chunks[i], c.size);
        for (size_t i = 0; i < chunks.size(); i += 2)
            chunks[i] = static_cast<unsigned char*>(platform::pooledAllocate(c.size));
        fill(chunks, c.size);
        EXPECT_TRUE(intact(chunks, c.size));
        for (unsigned char* p : chunks)
            platform::pooledRelease(p, c.size);
        EXPECT_EQ(platform::pooledBytesInUse(), bytesBefore);
        platform::pooledReleaseThreadCache();
        EXPECT_LE(platform::pooledSlabCount(c.size), std::max<size_t>(slabsBefore, 1));
    }
}

TEST(ChunkPool, LargeSizesAndNullGoToTheGeneralAllocator)
{
    void* p = platform::pooledAllocate(platform::kLargestPooledSize + 1);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, platform::kLargestPooledSize + 1);
    EXPECT_EQ(platform::pooledSlabCount(platform::kLargestPooledSize + 1), 0u);
    platform::pooledRelease(p, platform::kLargestPooledSize + 1);
    platform::pooledRelease(nullptr, 24);
}

// Chunks made on one thread and released on another, by several threads at
// once, each checking its own bytes.
TEST(ChunkPool, ThreadsAllocateAndReleaseEachOthersChunks)
{
    constexpr size_t kSize = 40;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<std::vector<unsigned char*>> made(kThreads);
    std::atomic<bool> clobbered{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, &clobbered, t] {
            for (int round = 0; round < 3; ++round) {
                std::vector<unsigned char*> mine;
                for (int i = 0; i < kPerThread; ++i) {
                    auto* p = static_cast<unsigned char*>(platform::pooledAllocate(kSize));
                    std::memset(p, t + 1, kSize);
                    mine.push_back(p);
                }
                for (unsigned char* p : mine)
                    for (size_t b = 0; b < kSize; ++b)
                        if (p[b] != t + 1)
                            clobbered = true;
                for (int i = 0; i < kPerThread; i += 2)
                    platform::pooledRelease(mine[static_cast<size_t>(i)], kSize);
                if (round == 2)
                    for (int i = 1; i < kPerThread; i += 2)
                        made[static_cast<size_t>(t)].push_back(mine[static_cast<size_t>(i)]);
                else
                    for (int i = 1; i < kPerThread; i += 2)
                        platform::pooledRelease(mine[static_cast<size_t>(i)], kSize);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_FALSE(clobbered) << "a chunk was handed out twice";
    // Each thread's survivors are released by another thread.
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (unsigned char* p : made[static_cast<size_t>((t + 1) % kThreads)])
                platform::pooledRelease(p, kSize);
        });
    for (std::thread& th : threads)
        th.join();
    platform::pooledReleaseThreadCache();
    EXPECT_LE(platform::pooledSlabCount(kSize), 1u);
}

// The chunks a thread keeps for reuse: handed out again to that thread first
// (most recently released first), counted as released, and handed back to
// the shared pool when the thread ends, so that its emptied slabs go back.
TEST(ChunkPool, ChunksAThreadKeepsAreReusedAndReturnedWhenItEnds)
{
    constexpr size_t kSize = 72;
    platform::pooledReleaseThreadCache();
    const size_t bytesBefore = platform::pooledBytesInUse();
    const size_t slabsBefore = platform::pooledSlabCount(kSize);
    void* a = platform::pooledAllocate(kSize);
    void* b = platform::pooledAllocate(kSize);
    platform::pooledRelease(a, kSize);
    platform::pooledRelease(b, kSize);
    EXPECT_EQ(platform::pooledBytesInUse(), bytesBefore);
    EXPECT_EQ(platform::pooledAllocate(kSize), b);
    EXPECT_EQ(platform::pooledAllocate(kSize), a);
    platform::pooledRelease(a, kSize);
    platform::pooledRelease(b, kSize);

    // A thread fills several slabs and releases everything; the counts it
    // leaves are those it found, while it runs and after it has ended.
    size_t inUseBeforeEnd = 0;
    std::thread worker([&inUseBeforeEnd] {
        std::vector<void*> chunks;
        for (int i = 0; i < 90000; ++i)
            chunks.push_back(platform::pooledAllocate(kSize));
        for (void* p : chunks)
            platform::pooledRelease(p, kSize);
        inUseBeforeEnd = platform::pooledBytesInUse();
    });
    worker.join();
    EXPECT_EQ(inUseBeforeEnd, bytesBefore);
    EXPECT_EQ(platform::pooledBytesInUse(), bytesBefore);
    platform::pooledReleaseThreadCache();
    EXPECT_LE(platform::pooledSlabCount(kSize), std::max<size_t>(slabsBefore, 1));
}

#ifdef POOL_TEST_ASAN
// Under the address checker a released chunk stays unreadable until it is
// handed out again, and releasing it twice stops the program.
TEST(ChunkPoolDeathTest, UseAfterReleaseAndDoubleReleaseAreReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* p = static_cast<volatile unsigned char*>(platform::pooledAllocate(56));
            platform::pooledRelease(const_cast<unsigned char*>(p), 56);
            (void)p[40];
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = platform::pooledAllocate(56);
            platform::pooledRelease(p, 56);
            platform::pooledRelease(p, 56);
        },
        "released twice");
    // The same once the thread has handed the chunk on to the shared pool.
    EXPECT_DEATH(
        {
            void* p = platform::pooledAllocate(56);
            platform::pooledRelease(p, 56);
            platform::pooledReleaseThreadCache();
            platform::pooledRelease(p, 56);
        },
        "released twice");
}
#endif
