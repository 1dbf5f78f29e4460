// The machine's memory as the platform reports it: the system's pages times
// their size, and nothing for a record of the wrong length.
#include "platform/memory_status.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(MemoryStatus, PhysicalMemoryIsTheSystemsPagesTimesTheirSize)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(status.ullTotalPhys,
              static_cast<ULONGLONG>(::sysconf(_SC_PHYS_PAGES)) * static_cast<ULONGLONG>(::sysconf(_SC_PAGESIZE)));
    EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);

    MEMORYSTATUSEX wrong{};
    wrong.dwLength = sizeof(wrong) - 1;
    EXPECT_FALSE(GlobalMemoryStatusEx(&wrong));
    EXPECT_EQ(wrong.ullTotalPhys, 0u);
    EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
}
