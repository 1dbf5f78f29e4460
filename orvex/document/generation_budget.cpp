/*
 * Counts what a document's generated elements cost in pieces and steps, and words the refusal when
 * that is more than one document may hold. Registered functions describe an element's parts, a
 * tree walk gathers them in order, and they are then taken from a budget whose limits follow the
 * machine's memory or a test. The same walk finds the elements that hold generated rows, whose
 * addresses sit in a mutex-guarded set while they live. An element kind has to be registered
 * before a walk for its parts to count.
 */
#include "orvex/document/generation_budget.h"

#include "platform/collections.h"
#include "platform/memory_status.h"
#include "shapecore/model/compound.h"
#include "shapecore/model/element.h"
#include "shapecore/model/lists.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace {

// The limits a test set (0: the machine's).
std::atomic<size_t> g_testPieces{0};
std::atomic<size_t> g_testSteps{0};

// A static inside the function is built on first use, so a registration made while other globals
// are still being set up finds the list ready.
std::vector<CKGenerationPartsOf>& partsFunctions()
{
    static std::vector<CKGenerationPartsOf> functions;
    return functions;
}

// The parts of one element, or false when no registered kind knows it.
bool partsOf(CKElement* element, std::vector<CKGenerationPart>& parts)
{
    // The first function to answer true claims the element, so later ones cannot count it again.
    for (CKGenerationPartsOf f : partsFunctions()) {
        if (f(element, parts))
            return true;
    }
    return false;
}

// The elements holding generated rows that are alive now. Copies of grids
// are made and freed on job threads too.
std::mutex g_liveMutex;
// Callers hold g_liveMutex for as long as they use the set.
std::unordered_set<const IKGeneratedRows*>& liveRows()
{
    static std::unordered_set<const IKGeneratedRows*> live;
    return live;
}

} // namespace

CString CKGenerationBudget::piecesRefusal() const
{
    CString text;
    // With a limit of 100 and 40 used, the numbers are 60 left of 100.
    if (m_piecesUsed == 0)
        text.Format(L"more than %llu rows and dots", static_cast<unsigned long long>(m_pieceLimit));
    else
        text.Format(L"more than the %llu rows and dots left of the document's %llu",
                    static_cast<unsigned long long>(piecesLeft()), static_cast<unsigned long long>(m_pieceLimit));
    return text;
}

CString CKGenerationBudget::stepsRefusal() const
{
    CString text;
    if (m_stepsUsed == 0)
        text.Format(L"more than %llu layout steps", static_cast<unsigned long long>(m_stepLimit));
    else
        text.Format(L"more than the %llu layout steps left of the document's %llu",
                    static_cast<unsigned long long>(stepsLeft()), static_cast<unsigned long long>(m_stepLimit));
    return text;
}

size_t CKGenerationBudget::piecesForMemory(uint64_t memoryBytes)
{
    // 16 GiB gives 17,179,869,184 / 8 / 96 = 22,369,621 pieces; 8 GiB gives 11,184,810, which the
    // clamp lifts to 16,000,000.
    const uint64_t pieces = memoryBytes / MEMORY_SHARE / BYTES_PER_PIECE;
    return static_cast<size_t>(std::clamp<uint64_t>(pieces, MIN_DOCUMENT_PIECES, MAX_DOCUMENT_PIECES));
}

size_t CKGenerationBudget::documentPieceLimit()
{
    // Read on every call, ahead of the cached value, so a test can set and clear its limit at any
    // time.
    if (const size_t set = g_testPieces.load(); set != 0)
        return set;
    // The machine's memory does not change while the program runs.
    static const size_t pieces = [] {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof(status);
        return piecesForMemory(GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0);
    }();
    return pieces;
}

size_t CKGenerationBudget::documentStepLimit()
{
    if (const size_t set = g_testSteps.load(); set != 0)
        return set;
    // Follows a test's piece limit too: 100 pieces with no step limit set allow 800 steps.
    return documentPieceLimit() * STEPS_PER_PIECE;
}

CKGenerationBudget CKGenerationBudget::forDocument()
{
    return CKGenerationBudget(documentPieceLimit(), documentStepLimit());
}

std::pair<size_t, size_t> CKGenerationBudget::setDocumentLimits(size_t pieces, size_t steps)
{
    // Read through the getters before the stores, so it holds the limits in force, not the zeros
    // that mean none set.
    const std::pair<size_t, size_t> before{documentPieceLimit(), documentStepLimit()};
    g_testPieces = pieces;
    g_testSteps = steps;
    return before;
}

void registerGenerationParts(CKGenerationPartsOf partsOf)
{
    partsFunctions().push_back(partsOf);
}

namespace {

// Walks `root` and every level of compounds under it, in the order of the
// tree (`except` and what it holds left out); an element `claim` answers
// true for is one sought, and what it holds is not walked.
template <class Claim>
void walkElements(CKElement* root, const CKElement* except, Claim& claim)
{
    // `except` is tested before `claim`, so it is neither reported nor entered.
    if (root == nullptr || root == except || claim(root))
        return;
    auto* compound = dynamic_cast<CKCompound*>(root);
    CKObList* children = compound != nullptr ? compound->getChildElementList() : nullptr;
    if (children == nullptr)
        return;
    for (POSITION pos = children->GetHeadPosition(); pos != nullptr;)
        walkElements(static_cast<CKElement*>(children->GetNext(pos)), except, claim);
}

} // namespace

void collectGenerationParts(CKElement* root, std::vector<CKGenerationPart>& parts, const CKElement* except)
{
    auto claim = [&parts](CKElement* e) { return partsOf(e, parts); };
    walkElements(root, except, claim);
}

CKGenerationBudget generationBudgetLeft(CKElement* root, const CKElement* except)
{
    CKGenerationBudget budget = CKGenerationBudget::forDocument();
    std::vector<CKGenerationPart> parts;
    collectGenerationParts(root, parts, except);
    for (const CKGenerationPart& p : parts) {
        // A part that does not fit spends the budget to its limit: with 100 allowed, parts of 70
        // and 50 leave 0.
        budget.takePieces(p.pieces);
        budget.takeSteps(p.steps);
    }
    return budget;
}

CString takeGenerationParts(CKGenerationBudget& budget, const std::vector<CKGenerationPart>& parts, size_t copies)
{
    size_t pieces = 0, steps = 0;
    for (const CKGenerationPart& p : parts) {
        pieces += p.pieces;
        steps += p.steps;
    }
    // Whole copies that fit are taken at once; the first copy that does
    // not is taken part by part to name the part that is refused.
    size_t whole = copies;
    // Dividing what is left, instead of multiplying by `copies`, cannot overflow, and the test
    // keeps a zero total out of the division. With 120 pieces left, parts of 30 and 20 and 3
    // copies, 2 copies (100 pieces) are taken and the third is refused at its first part, 30
    // against 20 left.
    if (pieces > 0)
        whole = std::min(whole, budget.piecesLeft() / pieces);
    if (steps > 0)
        whole = std::min(whole, budget.stepsLeft() / steps);
    budget.takePieces(whole * pieces);
    budget.takeSteps(whole * steps);
    if (whole == copies)
        return {};
    for (const CKGenerationPart& p : parts) {
        CString reason;
        // Both counts are checked before either is taken, so the budget stays as the refused part
        // found it.
        if (p.pieces > budget.piecesLeft())
            reason = budget.piecesRefusal();
        else if (p.steps > budget.stepsLeft())
            reason = budget.stepsRefusal();
        if (!reason.IsEmpty())
            return p.name + L": " + reason + L".";
        budget.takePieces(p.pieces);
        budget.takeSteps(p.steps);
    }
    // Unreachable: a copy that did not fit has a part that does not.
    return {};
}

CString generationRefusalToAdd(CKElement* root, const CObList& elements, size_t copies)
{
    std::vector<CKGenerationPart> parts;
    for (POSITION pos = elements.GetHeadPosition(); pos != nullptr;)
        collectGenerationParts(static_cast<CKElement*>(elements.GetNext(pos)), parts);
    // Elements without parts are let in even when the document has spent its whole budget.
    if (parts.empty() || copies == 0)
        return {};
    CKGenerationBudget budget = generationBudgetLeft(root);
    return takeGenerationParts(budget, parts, copies);
}

CKGenerationTally tallyGeneration(CKElement* root)
{
    CKGenerationTally tally;
    std::vector<CKGenerationPart> parts;
    collectGenerationParts(root, parts);
    CKGenerationBudget budget = CKGenerationBudget::forDocument();
    for (const CKGenerationPart& p : parts) {
        tally.pieces += p.pieces;
        tally.steps += p.steps;
        // The totals go on after a refusal, but the budget is no longer drawn on, so the first
        // refusal stands. A limit of 100 with parts of 60, 50 and 10 gives 120 pieces and a
        // refusal of the second part with 40 left.
        if (tally.refusal.IsEmpty())
            tally.refusal = takeGenerationParts(budget, {p});
    }
    return tally;
}

IKGeneratedRows::IKGeneratedRows()
{
    const std::lock_guard<std::mutex> lock(g_liveMutex);
    liveRows().insert(this);
}

IKGeneratedRows::~IKGeneratedRows()
{
    const std::lock_guard<std::mutex> lock(g_liveMutex);
    liveRows().erase(this);
}

bool IKGeneratedRows::isAlive(const IKGeneratedRows* rows)
{
    // The address is looked up and not dereferenced, so the object it once pointed to may be gone.
    const std::lock_guard<std::mutex> lock(g_liveMutex);
    return rows != nullptr && liveRows().count(rows) != 0;
}

void collectGeneratedRows(CKElement* root, std::vector<IKGeneratedRows*>& out)
{
    // The cast goes sideways from CKElement, so it finds objects whose class derives from both
    // types.
    auto claim = [&out](CKElement* e) {
        auto* rows = dynamic_cast<IKGeneratedRows*>(e);
        if (rows != nullptr)
            out.push_back(rows);
        return rows != nullptr;
    };
    walkElements(root, nullptr, claim);
}
