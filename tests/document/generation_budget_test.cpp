// A document's budget of generated rows and dots: its size from the
// machine's memory (worked out by hand), the seam tests set it through, and
// copies of parts taken from it with the refusal naming the first part that
// does not fit, as a read of the document would.
#include "orvex/document/generation_budget.h"

#include "platform/memory_status.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(GenerationBudget, ADocumentsRowsAndDotsFollowTheMachinesMemory)
{
    struct Case {
        uint64_t memory;
        size_t pieces;
    };
    // An eighth of the memory at 96 bytes a piece, between 16,000,000 and
    // 1,000,000,000.
    const Case cases[] = {
        {0, 16000000},              // unknown: the floor
        {2ull << 30, 16000000},     // 2 GiB: 2,796,202 by the share, the floor
        {12288000000ull, 16000000}, // exactly the floor
        {16000000000ull, 20833333}, // 16 GB
        {64ull << 30, 89478485},    // 64 GiB
        {1ull << 40, 1000000000},   // 1 TiB: 1,431,655,765 by the share, the cap
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKGenerationBudget::piecesForMemory(c.memory), c.pieces) << c.memory;

    // This machine's, with steps eight times its pieces.
    const auto before = CKGenerationBudget::setDocumentLimits(0, 0);
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    EXPECT_EQ(CKGenerationBudget::documentPieceLimit(), CKGenerationBudget::piecesForMemory(status.ullTotalPhys));
    EXPECT_EQ(CKGenerationBudget::documentStepLimit(), 8 * CKGenerationBudget::documentPieceLimit());
    const CKGenerationBudget fresh = CKGenerationBudget::forDocument();
    EXPECT_EQ(fresh.pieceLimit(), CKGenerationBudget::documentPieceLimit());
    EXPECT_EQ(fresh.piecesUsed(), 0u);

    // A test's own limits stand until they are taken back.
    CKGenerationBudget::setDocumentLimits(300, 2400);
    EXPECT_EQ(CKGenerationBudget::forDocument().pieceLimit(), 300u);
    EXPECT_EQ(CKGenerationBudget::forDocument().stepLimit(), 2400u);
    CKGenerationBudget::setDocumentLimits(before.first, before.second);
}

TEST(GenerationBudget, CopiesTakeTheirPartsInOrderAndTheFirstThatDoesNotFitIsNamed)
{
    // A copy takes 150 rows and dots and 180 steps.
    const std::vector<CKGenerationPart> parts = {{L"A", 100, 120}, {L"B", 50, 60}};
    struct Case {
        const char* name;
        size_t pieces, steps, used, copies;
        const wchar_t* refusal; // empty: they fit
        size_t piecesAfter;
    };
    const Case cases[] = {
        {"six copies fill 900 of 1000", 1000, 2000, 0, 6, L"", 900},
        {"the seventh copy's B finds nothing left", 1000, 2000, 0, 7,
         L"B: more than the 0 rows and dots left of the document's 1000.", 1000},
        {"one copy beyond an empty budget", 90, 2000, 0, 1, L"A: more than 90 rows and dots.", 0},
        {"beyond what others left", 1000, 2000, 920, 1,
         L"A: more than the 80 rows and dots left of the document's 1000.", 920},
        {"steps run out first", 10000, 1000, 0, 6, L"A: more than the 100 layout steps left of the document's 1000.",
         750},
        {"no copies", 10, 10, 0, 0, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKGenerationBudget budget(c.pieces, c.steps);
        budget.takePieces(c.used);
        EXPECT_EQ(takeGenerationParts(budget, parts, c.copies), CString(c.refusal));
        EXPECT_EQ(budget.piecesUsed(), c.piecesAfter);
    }
}
