// Movable memory for the large work arrays of the spline solver and the
// curve fitter. These arrays do not go through the kernel's block table:
// they are movable platform blocks, zero-filled when allocated and locked
// only while a routine works on them.
//
// A test can make the allocator refuse requests after a number of
// successful ones, to exercise the out-of-memory paths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/global_memory.h"

// A zero-filled movable block of `bytes` bytes (at least 1), or null when
// the memory cannot be had (or the test limit below is reached).
HGLOBAL geoMovableAlloc(size_t bytes);
// A block of `count` elements of `size` bytes; null for a negative count or
// a size that does not fit.
HGLOBAL geoMovableAllocArray(int64_t count, size_t size);
// Frees the block (null is fine) and clears the handle.
void geoMovableFree(HGLOBAL& block);

// Tests only: after `allowed` more successful requests every request
// answers null; a negative value lifts the limit.
void geoMovableRefuseAfter(int32_t allowed);

// Locks a block for the length of a scope and unlocks it at the end.
template <class T>
class GeoLocked {
public:
    explicit GeoLocked(HGLOBAL block) : m_block(block), m_data(static_cast<T*>(GlobalLock(block))) {}
    ~GeoLocked()
    {
        if (m_block != nullptr)
            GlobalUnlock(m_block);
    }
    GeoLocked(const GeoLocked&) = delete;
    GeoLocked& operator=(const GeoLocked&) = delete;
    T* get() const { return m_data; }
    T& operator[](int64_t i) const { return m_data[i]; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    HGLOBAL m_block;
    T* m_data;
};
