// A budget for what elements generate from their parameters: pieces (the
// records they keep, such as a grid's rows and items) and steps (the work of
// laying them out). One budget stands for one document: every element read
// with the same class factory draws on the factory's, so that a document of
// many such elements is bounded as one of a single element is. The limits
// are those of the elements that use it.
#pragma once

#include <algorithm>
#include <cstddef>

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
