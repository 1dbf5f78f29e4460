// Whole-file reads and replacements, and the deferred flush of a save of
// many keys: readers see each replacement at once, the flush waits for the
// outermost scope and then covers each file once.
#include "platform/atomic_file.h"
#include "platform/path_map.h"

#include <gtest/gtest.h>

#include <string>

TEST(AtomicFile, ReadsWhatItReplacedWhateverTheSize)
{
    const std::string path = platform::programFolder() + "atomic.bin";
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(70000)}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        ASSERT_TRUE(platform::replaceFile(path, bytes)) << size;
        std::string back = "stale";
        ASSERT_TRUE(platform::readWholeFile(path, back)) << size;
        EXPECT_EQ(back, bytes) << size;
    }
    std::string none;
    EXPECT_FALSE(platform::readWholeFile(platform::programFolder() + "missing.bin", none));
}

TEST(AtomicFile, DeferredScopesFlushEachFileOnceAtTheOutermostEnd)
{
    const std::string a = platform::programFolder() + "a.ini";
    const std::string b = platform::programFolder() + "b.ini";
    ASSERT_EQ(platform::pendingFileSyncs(), 0u);
    {
        platform::DeferredFileSync outer;
        ASSERT_TRUE(platform::replaceFile(a, "one"));
        {
            platform::DeferredFileSync inner;
            ASSERT_TRUE(platform::replaceFile(a, "two"));
            ASSERT_TRUE(platform::replaceFile(b, "three"));
        }
        EXPECT_EQ(platform::pendingFileSyncs(), 2u) << "the inner end flushes nothing";
        std::string back;
        ASSERT_TRUE(platform::readWholeFile(a, back));
        EXPECT_EQ(back, "two") << "the replacement is visible at once";
    }
    EXPECT_EQ(platform::pendingFileSyncs(), 0u);
    ASSERT_TRUE(platform::replaceFile(a, "four"));
    EXPECT_EQ(platform::pendingFileSyncs(), 0u) << "outside a scope the flush is immediate";
}
