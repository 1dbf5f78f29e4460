/*
 * Carves zeroed fixed-size records out of larger blocks and recycles released ones. The span
 * helpers sit on top: makeSpan fills a fresh record and releaseSpans returns a whole list. Records
 * die with their pool, so they must not be used after it.
 */
#include "orvex/document/block_pools.h"

#include "platform/object.h"

#include <cstring>

// Sizes round up to a multiple of 8: 20 becomes 27 / 8 * 8 = 24, and 24 stays 24. A size or count
// below 1 falls back to 8 bytes or one record.
CKBlockPool::CKBlockPool(int recordSize, int perBlock)
    : m_nPerBlock(perBlock > 0 ? perBlock : 1), m_nRecordSize(recordSize > 0 ? (recordSize + 7) / 8 * 8 : 8)
{
}

CKBlockPool::~CKBlockPool()
{
    for (std::byte* block : m_blocks)
        delete[] block;
}

void* CKBlockPool::allocateRecord()
{
    void* record;
    if (!m_freeList.empty()) {
        record = m_freeList.back();
        m_freeList.pop_back();
    } else {
        if (m_pCurrentBlock == nullptr || m_nUsedInBlock == m_nPerBlock) {
            m_pCurrentBlock = new std::byte[static_cast<size_t>(m_nPerBlock) * static_cast<size_t>(m_nRecordSize)];
            m_blocks.push_back(m_pCurrentBlock);
            m_nUsedInBlock = 0;
        }
        record = m_pCurrentBlock + static_cast<size_t>(m_nUsedInBlock) * static_cast<size_t>(m_nRecordSize);
        ++m_nUsedInBlock;
    }
    // A recycled record still holds its last contents and a new block is uninitialised, so both
    // paths are cleared here.
    std::memset(record, 0, static_cast<size_t>(m_nRecordSize));
    return record;
}

void CKBlockPool::releaseRecord(void* record)
{
    if (record != nullptr)
        m_freeList.push_back(record);
}

CKSpan* makeSpan(double start, double end, CKSpanPool* pool, intptr_t data)
{
    CKSpan* span = pool->allocate();
    span->start = start;
    span->end = end;
    span->data = data;
    return span;
}

void releaseSpans(CPtrList& spans, CKSpanPool* pool)
{
    for (POSITION pos = spans.GetHeadPosition(); pos != nullptr;)
        pool->release(static_cast<CKSpan*>(spans.GetNext(pos)));
    spans.RemoveAll();
}
