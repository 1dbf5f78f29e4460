// A document budget of fixed size for a test's lifetime (the machine's own
// follows its memory), set through the budget's seam.
#pragma once

#include "orvex/document/generation_budget.h"

#include <cstddef>
#include <utility>

class DocumentLimits {
public:
    DocumentLimits(size_t pieces, size_t steps) : m_before(CKGenerationBudget::setDocumentLimits(pieces, steps)) {}
    ~DocumentLimits() { CKGenerationBudget::setDocumentLimits(m_before.first, m_before.second); }
    DocumentLimits(const DocumentLimits&) = delete;
    DocumentLimits& operator=(const DocumentLimits&) = delete;

private:
    std::pair<size_t, size_t> m_before;
};
