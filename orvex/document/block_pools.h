// Block pools of fixed-size records for the scan-line machinery. Scan lines
// are evaluated for every raster row of an engraving, so spans and crossing
// points are never allocated one by one: a pool hands out the most recently
// released record first, else the next unused slot of its current block,
// else a new block; released records go onto its free list, and its blocks
// are freed only when the pool is destroyed. Records travel in CPtrList
// lists and go back to their pool explicitly.
#pragma once

#include "platform/collections.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The shared mechanism: records of recordSize bytes (a multiple of 8, so
// doubles and pointers stay aligned), perBlock to a block.
class CKBlockPool {
public:
    CKBlockPool(int recordSize, int perBlock);
    ~CKBlockPool();
    CKBlockPool(const CKBlockPool&) = delete;
    CKBlockPool& operator=(const CKBlockPool&) = delete;

    // Zero-filled storage for one record.
    void* allocateRecord();
    // Puts a record of this pool back onto the free list; null is ignored.
    void releaseRecord(void* record);

    int getRecordSize() const { return m_nRecordSize; }
    int getRecordsPerBlock() const { return m_nPerBlock; }
    // Blocks allocated so far (for tests and statistics).
    size_t getBlockCount() const { return m_blocks.size(); }

private:
    std::byte* m_pCurrentBlock = nullptr;
    int m_nUsedInBlock = 0;
    std::vector<std::byte*> m_blocks;
    std::vector<void*> m_freeList;
    int m_nPerBlock;
    int m_nRecordSize;
};

// Records of a size chosen at run time: 24 bytes for crossing points (y and
// x), 32 for grey runs.
class CKFixedPool : public CKBlockPool {
public:
    CKFixedPool(int recordSize, int perBlock) : CKBlockPool(recordSize, perBlock) {}
    void* allocate() { return allocateRecord(); }
    void release(void* record) { releaseRecord(record); }
};

// One span of a scan line: its start and end (mm along the line) and a
// pointer-sized data word the producer attaches (a pointer or an int).
struct CKSpan {
    double start;
    double end;
    intptr_t data;
};
static_assert(sizeof(CKSpan) == 24, "a span record is 24 bytes");

class CKSpanPool : public CKBlockPool {
public:
    explicit CKSpanPool(int perBlock) : CKBlockPool(sizeof(CKSpan), perBlock) {}
    CKSpan* allocate() { return static_cast<CKSpan*>(allocateRecord()); }
    void release(CKSpan* span) { releaseRecord(span); }
};

// A span from the pool, filled.
CKSpan* makeSpan(double start, double end, CKSpanPool* pool, intptr_t data);

// Gives every span of the list back to the pool and empties the list.
void releaseSpans(CPtrList& spans, CKSpanPool* pool);
