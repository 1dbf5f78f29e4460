// What a generated grid holds on the heap, measured: no more than the bytes
// a document's budget counts for each of its rows and dots, and at least
// the dot records themselves (so that the figure the budget and the README
// give is neither short nor far off).
#include "orvex/document/generation_budget.h"
#include "orvex/lgp/grid_dot.h"
#include "platform/address_sanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#if ORVEX_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// The bytes the heap hands out now: the address sanitizer's count of what
// was asked for under it, else the C library's bytes in use (in chunks and
// in mapped blocks), which include its headers and rounding.
size_t heapInUse()
{
#if ORVEX_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace

TEST(GridDotMemory, ARowOrDotTakesNoMoreThanTheBudgetCounts)
{
    EXPECT_EQ(sizeof(CKGridDotLine), 64u);
    for (int mode : {2, 0}) {
        SCOPED_TRACE(mode);
        // 100 x 100 mm at 0.5 mm from the centre: 201 rows of 201 items.
        CKGridDot grid;
        grid.m_dGridWidth = grid.m_dGridHeight = 100.0;
        grid.m_dGridSize = 0.25;
        grid.m_dRowDistance = grid.m_dColDistance = 0.5;
        grid.m_iDotDirection = 1;
        grid.m_iLGPMode = mode;
        // The outline and the caches of a first generation are not rows.
        ASSERT_TRUE(grid.generateDots(0));
        grid.deleteAllRows();
        const size_t before = heapInUse();
        ASSERT_TRUE(grid.generateDots(0));
        const size_t held = heapInUse() - before;
        const size_t pieces = grid.getPieceCount();
        ASSERT_EQ(pieces, 201u * 201u + 201u);
        ASSERT_EQ(grid.getReadPieces(), pieces);
        EXPECT_LE(held, pieces * CKGenerationBudget::BYTES_PER_PIECE) << held / pieces << " bytes a piece";
        EXPECT_GE(held, 201u * 201u * sizeof(CKGridDotLine)) << held / pieces << " bytes a piece";
        RecordProperty("bytes_per_piece", static_cast<int>(held / pieces));
    }
}
