// Pooled allocation of small fixed-size objects (drawing elements, list
// nodes): chunks of one size are cut from 2 MiB slabs, without the general
// allocator's per-block header and rounding, and handed back to their slab
// when released. A slab whose chunks are all released goes back to the
// system, unless it is the only one of its pool with room left.
//
// One pool per size in steps of 8 bytes up to kLargestPooledSize; larger
// requests go to the general allocator. Every pool is safe to use from
// several threads at once: each thread keeps a few released chunks of each
// size for its next requests (so most requests take no lock) and hands them
// to the shared pools in batches, and all of them when it ends; a slab goes
// back once the chunks a thread keeps have been handed on. Under
// AddressSanitizer a released chunk is poisoned until it is handed out
// again, so a use after release is still reported, and releasing a chunk
// twice aborts with a message.
#pragma once

#include <cstddef>
#include <new>

#include "platform/address_sanitizer.h"

namespace platform {

constexpr std::size_t kLargestPooledSize = 512;

// A chunk of at least `size` bytes, aligned for any object of that size up to
// 16 bytes (size 0 counts as 1); throws std::bad_alloc when out of memory.
void* pooledAllocate(std::size_t size);
// Null when out of memory.
void* pooledAllocate(std::size_t size, const std::nothrow_t&) noexcept;
// Releases a chunk from pooledAllocate with the same size; null is ignored.
void pooledRelease(void* chunk, std::size_t size) noexcept;

// Hands the chunks the calling thread keeps back to the shared pools (done
// by itself when the thread ends), so that emptied slabs go back now.
void pooledReleaseThreadCache() noexcept;

// Slabs held by the pool of that size (for tests and measurements).
std::size_t pooledSlabCount(std::size_t size);
// Bytes of all chunks handed out and not released, over every pool (the
// chunks threads keep for reuse count as released).
std::size_t pooledBytesInUse();

// Where drawing objects and list nodes get their memory. Builds with the
// address sanitizer take them from the general allocator instead, so that
// its leak checker still sees every object a test forgets to delete (chunks
// inside a pool slab are invisible to it); the pool itself is exercised
// directly by its own tests there.
#define ORVEX_POOL_OBJECTS (!ORVEX_ASAN)

inline void* objectAllocate(std::size_t size)
{
#if ORVEX_POOL_OBJECTS
    return pooledAllocate(size);
#else
    return ::operator new(size);
#endif
}

inline void* objectAllocate(std::size_t size, const std::nothrow_t& tag) noexcept
{
#if ORVEX_POOL_OBJECTS
    return pooledAllocate(size, tag);
#else
    return ::operator new(size, tag);
#endif
}

inline void objectRelease(void* chunk, std::size_t size) noexcept
{
#if ORVEX_POOL_OBJECTS
    pooledRelease(chunk, size);
#else
    ::operator delete(chunk, size);
#endif
}

} // namespace platform

// Gives a class (and the classes derived from it) pooled allocation of its
// objects. The size-aware release finds the pool the object came from, so
// the class needs a virtual destructor when objects are deleted through a
// base class pointer, as any polymorphic class has.
#define ORVEX_POOLED_ALLOCATION                                                                                  \
    static void* operator new(std::size_t size) { return platform::objectAllocate(size); }                      \
    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept                             \
    {                                                                                                            \
        return platform::objectAllocate(size, tag);                                                              \
    }                                                                                                            \
    static void* operator new(std::size_t, void* where) noexcept { return where; }                              \
    static void operator delete(void* chunk, std::size_t size) noexcept { platform::objectRelease(chunk, size); } \
    static void operator delete(void*, void*) noexcept {}
