// A budget for what elements generate from their parameters: pieces (the
// records they keep, such as a grid's rows and items) and steps (the work of
// laying them out). One budget stands for one document: every element read
// with the same class factory draws on the factory's, so that a document of
// many such elements is bounded as one of a single element is, and every
// way such an element enters a document in the program (its dialogs, paste,
// batch replicate, any history step) draws on the same budget, so that
// nothing the program writes is refused when it is opened again.
//
// The limits of a document's budget follow the machine's memory: a piece
// (a grid's row or dot with its share of the lists that hold it) takes
// BYTES_PER_PIECE bytes, and a document's pieces may take an eighth of the
// physical memory, never fewer than MIN_DOCUMENT_PIECES (a 2,440 x 1,220 mm
// plate at 0.5 mm, about 11.9 million dots, opens on any machine) nor more
// than MAX_DOCUMENT_PIECES. Steps bound the time a crafted document can
// take: STEPS_PER_PIECE for every piece.
#pragma once

#include "platform/cstring.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CKElement;
class CObList;

class CKGenerationBudget {
public:
    CKGenerationBudget(size_t pieces, size_t steps) : m_pieceLimit(pieces), m_stepLimit(steps) {}

    size_t pieceLimit() const { return m_pieceLimit; }
    size_t stepLimit() const { return m_stepLimit; }
    size_t piecesUsed() const { return m_piecesUsed; }
    size_t stepsUsed() const { return m_stepsUsed; }
    size_t piecesLeft() const { return m_pieceLimit - m_piecesUsed; }
    size_t stepsLeft() const { return m_stepLimit - m_stepsUsed; }

    // Takes n pieces (steps): false when fewer were left, and then the
    // budget is spent to its limit.
    bool takePieces(size_t n) { return take(m_piecesUsed, m_pieceLimit, n); }
    bool takeSteps(size_t n) { return take(m_stepsUsed, m_stepLimit, n); }

    // How a refusal states the budget as it stands: "more than N rows and
    // dots" while nothing is spent, else "more than the N rows and dots
    // left of the document's M"; the same of layout steps.
    CString piecesRefusal() const;
    CString stepsRefusal() const;

    // ---- the limits of one document
    // Bytes a piece holds: a dot (64 bytes, 80 with the allocator's
    // header and rounding) and its pointer in its row's list (8, and as
    // much again while the list keeps spare room). A generation measures
    // 88 on the C library's heap; the most is counted.
    static constexpr size_t BYTES_PER_PIECE = 96;
    static constexpr uint64_t MEMORY_SHARE = 8; // a document's pieces: 1/8 of the memory
    static constexpr size_t MIN_DOCUMENT_PIECES = 16000000;
    static constexpr size_t MAX_DOCUMENT_PIECES = 1000000000;
    static constexpr size_t STEPS_PER_PIECE = 8;
    // The pieces of one document on a machine of `memoryBytes` of physical
    // memory (0: unknown, the floor).
    static size_t piecesForMemory(uint64_t memoryBytes);
    // This machine's limits (or those a test set).
    static size_t documentPieceLimit();
    static size_t documentStepLimit();
    // A document's budget with nothing spent.
    static CKGenerationBudget forDocument();
    // The seam for tests: fixed limits in place of the machine's; (0, 0)
    // goes back to the machine's. Answers the limits in force before.
    static std::pair<size_t, size_t> setDocumentLimits(size_t pieces, size_t steps);

private:
    static bool take(size_t& used, size_t limit, size_t n)
    {
        const bool fits = n <= limit - used;
        used = fits ? used + n : limit;
        return fits;
    }

    size_t m_pieceLimit;
    size_t m_stepLimit;
    size_t m_piecesUsed = 0;
    size_t m_stepsUsed = 0;
};

// One part of an element that draws on a document's budget when the
// document is read: a dot grid, or one direction of a line grid. `name` is
// how a refusal names it ("Dot grid 300 x 300 mm, 1 x 1 cells").
struct CKGenerationPart {
    CString name;
    size_t pieces = 0;
    size_t steps = 0;
};

// Element kinds of the subsystems above the document that generate what
// they hold (the light-guide-plate grids) tell their parts through this,
// registered when the core library loads: true when the element is such a
// kind (its parts appended in the order a read takes them).
using CKGenerationPartsOf = bool (*)(CKElement* element, std::vector<CKGenerationPart>& parts);
void registerGenerationParts(CKGenerationPartsOf partsOf);

// The parts under `root` (the element itself, and every level of compounds)
// in the order a read of the document takes them; `except` and what it
// holds are left out.
void collectGenerationParts(CKElement* root, std::vector<CKGenerationPart>& parts, const CKElement* except = nullptr);
// A document's budget with what the elements under `root` (but `except`)
// take when the document is read taken from it.
CKGenerationBudget generationBudgetLeft(CKElement* root, const CKElement* except = nullptr);
// Takes `copies` times the parts (in order, copy by copy) from the budget:
// empty when they fit, else the refusal of the first that does not ("Dot
// grid ...: more than the N rows and dots left of the document's M."),
// the budget then as that part found it.
CString takeGenerationParts(CKGenerationBudget& budget, const std::vector<CKGenerationPart>& parts, size_t copies = 1);
// Whether `copies` copies of the elements may join the document of `root`:
// empty when they fit in what its elements leave, else the refusal.
CString generationRefusalToAdd(CKElement* root, const CObList& elements, size_t copies = 1);

// What the elements under `root` take of a document's budget when it is
// read, and the refusal that read would give (empty when it opens).
struct CKGenerationTally {
    size_t pieces = 0;
    size_t steps = 0;
    CString refusal;
    // Whether `after` would be refused and holds more than this did: a
    // change from this to `after` must not be made.
    bool refuses(const CKGenerationTally& after) const
    {
        return !after.refusal.IsEmpty() && (after.pieces > pieces || after.steps > steps);
    }
};
CKGenerationTally tallyGeneration(CKElement* root);

// An element that holds rows and dots it generated (a light-guide-plate
// grid). While it is out of the drawing, held by a step of the undo
// history, it lets go of the rows it can build again exactly and keeps what
// builds them (its parameters and what the generation read besides them),
// so that the history holds no more than the document does; a step that
// brings it back builds the same rows again. Rows it cannot build again
// (read with the element, which may hold hand edits) it keeps, and the
// history counts them with the document's.
class IKGeneratedRows {
public:
    IKGeneratedRows();
    virtual ~IKGeneratedRows();
    IKGeneratedRows(const IKGeneratedRows&) = delete;
    IKGeneratedRows& operator=(const IKGeneratedRows&) = delete;

    // The rows and dots it holds now.
    virtual size_t heldPieces() const = 0;
    // Those of them releaseRows would keep.
    virtual size_t keptPieces() const = 0;
    // Lets go of the rows it can build again exactly (nothing when it has
    // none or has let go already).
    virtual void releaseRows() = 0;
    // Whether it has let go of rows that restoreRows builds again.
    virtual bool rowsReleased() const = 0;
    // Builds exactly the rows releaseRows let go of (nothing when it let go
    // of none); false when they did not come back whole.
    virtual bool restoreRows() = 0;
    // How messages name it ("Dot grid 10 x 10 mm, 1 x 1 cells").
    virtual CString describeRows() const = 0;

    // Whether `rows` is such an element alive now (an address the history
    // took down may have been freed and taken by another object since).
    static bool isAlive(const IKGeneratedRows* rows);
};

// The elements under `root` that hold generated rows (the element itself,
// and every level of compounds), in the order of the tree.
void collectGeneratedRows(CKElement* root, std::vector<IKGeneratedRows*>& out);
