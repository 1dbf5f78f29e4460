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
// The address sanitizer's run time answers the bytes its heap handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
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
        // 100 x 100 mm at 0.5 mm from the centre.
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
        // Dots 201 by 201; runs cut at the plate's edges drop out.
        ASSERT_EQ(pieces, mode == 2 ? 201u * 201u + 201u : 200u * 200u + 200u);
        ASSERT_EQ(grid.getReadPieces(), pieces);
        EXPECT_LE(held, pieces * CKGenerationBudget::BYTES_PER_PIECE) << held / pieces << " bytes a piece";
        EXPECT_GE(held, pieces * sizeof(CKGridDotLine)) << held / pieces << " bytes a piece";
        RecordProperty(mode == 2 ? "bytes_per_dot_piece" : "bytes_per_run_piece", static_cast<int>(held / pieces));
    }
}
