/*
 * Checks the Win32 style memory calls: movable blocks that are locked, filled, grown and freed,
 * and address ranges that are reserved, committed, decommitted and released. The tests share no
 * state. Order matters within them: a block is unlocked before it is resized and locked again for
 * a new pointer, and a range is reserved before a part of it is committed.
 */
#include "platform/afx.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalMemory, ZeroFillLockAndGrowWithZeroTail)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 16);
    // FALSE here means that the last lock is gone, not that the call failed.
    EXPECT_FALSE(GlobalUnlock(h));

    h = GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 64u);
    // Growing may move the block, so the old pointer must not be used again.
    p = static_cast<unsigned char*>(GlobalLock(h));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], 0xAB) << i;
    for (int i = 16; i < 64; ++i)
        EXPECT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, NullHandlesAreHarmless)
{
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalReAlloc(nullptr, 8, GMEM_ZEROINIT), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ReservedPagesReadZeroWhenCommittedAndAgainAfterDecommit)
{
    const SIZE_T bytes = SIZE_T{4} << 20;
    auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // A part in the middle, not on a page boundary: its pages are committed.
    unsigned char* part = base + 100000;
    ASSERT_EQ(VirtualAlloc(part, 300000, MEM_COMMIT, PAGE_READWRITE), part);
    // The step is smaller than a 4096-byte page, so no page is skipped.
    for (SIZE_T i = 0; i < 300000; i += 997)
        ASSERT_EQ(part[i], 0) << i;
    // Without this fill, the second zero check would prove nothing about the decommit.
    std::memset(part, 0x5A, 300000);
    EXPECT_TRUE(VirtualFree(part, 300000, MEM_DECOMMIT));
    ASSERT_EQ(VirtualAlloc(part, 300000, MEM_COMMIT, PAGE_READWRITE), part);
    for (SIZE_T i = 0; i < 300000; i += 997)
        ASSERT_EQ(part[i], 0) << i;

    EXPECT_FALSE(VirtualFree(base + 4096, 0, MEM_RELEASE)); // not a reservation's base
    EXPECT_FALSE(VirtualFree(base, bytes, MEM_RELEASE));    // a release names no length
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE)); // released already

    // Reserved and committed in one call.
    auto* both = static_cast<unsigned char*>(VirtualAlloc(nullptr, 10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(both, nullptr);
    both[9999] = 1;
    EXPECT_TRUE(VirtualFree(both, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_NOACCESS), nullptr);
    // Committing needs an earlier reservation, which a null address does not name.
    EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
}
