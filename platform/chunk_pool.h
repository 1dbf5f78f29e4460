// Pooled allocation of small fixed-size objects (drawing elements, list
// nodes): chunks of one size are cut from 2 MiB slabs, without the general
// allocator's per-block header and rounding, and handed back to their slab
// when released. A slab whose chunks are all released goes back to the
// system, unless it is the only one of its pool with room left.
//
// One pool per size in steps of 8 bytes up to kLargestPooledSize; larger
// requests go to the general allocator. Every pool is safe to use from
// several threads at once. Under AddressSanitizer a released chunk is
// poisoned until it is handed out again, so a use after release is still
// reported, and releasing a chunk twice aborts with a message.
#pragma once

#include <cstddef>
#include <new>

namespace platform {

constexpr std::size_t kLargestPooledSize = 512;

// A chunk of at least `size` bytes, aligned for any object of that size up to
// 16 bytes (size 0 counts as 1); throws std::bad_alloc when out of memory.
void* pooledAllocate(std::size_t size);
// Null when out of memory.
void* pooledAllocate(std::size_t size, const std::nothrow_t&) noexcept;
// Releases a chunk from pooledAllocate with the same size; null is ignored.
void pooledRelease(void* chunk, std::size_t size) noexcept;

// Slabs held by the pool of that size (for tests and measurements).
std::size_t pooledSlabCount(std::size_t size);
// Bytes of all chunks handed out and not released, over every pool.
std::size_t pooledBytesInUse();

} // namespace platform

// Gives a class (and the classes derived from it) pooled allocation of its
// objects. The size-aware release finds the pool the object came from, so
// the class needs a virtual destructor when objects are deleted through a
// base class pointer, as any polymorphic class has.
#define ORVEX_POOLED_ALLOCATION                                                                                  \
    static void* operator new(std::size_t size) { return platform::pooledAllocate(size); }                      \
    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept                             \
    {                                                                                                            \
        return platform::pooledAllocate(size, tag);                                                              \
    }                                                                                                            \
    static void* operator new(std::size_t, void* where) noexcept { return where; }                              \
    static void operator delete(void* chunk, std::size_t size) noexcept { platform::pooledRelease(chunk, size); } \
    static void operator delete(void*, void*) noexcept {}
