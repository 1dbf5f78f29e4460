// Test fixture of the kernel tests: the memory manager exists for the
// duration of each test, and every block a test's kernel calls allocated
// must have been freed by its end.
#pragma once

#include <gtest/gtest.h>

#include "shapecore/kernel/memory_manager.h"

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { geoMemInit(); }
    void TearDown() override
    {
        EXPECT_EQ(geoMemBlocksInUse(), 0) << "kernel blocks left behind";
        geoMemCleanUp();
    }
};
