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
    EXPECT_FALSE(GlobalUnlock(h));

    h = GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 64u);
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
