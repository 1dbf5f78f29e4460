// The geometry kernel's memory manager. Every array the kernel and the
// vectoriser create comes from one module-wide table of movable memory
// blocks, so that a block can be found again by its address to be resized or
// freed. The table exists from geoMemInit (called by CKKelmBase::initialize)
// to geoMemCleanUp (called by CKKelmBase::cleanUp); outside that window every
// request answers null, which kernel routines report as GEO_NO_MEMORY.
//
// Observable rules:
// - blocks are zero-filled, and so is the part added when a block grows
//   (the Unzeroed calls below hand out blocks without that, for callers
//   that write every byte before reading it);
// - the table starts with 100 free entries and grows by 100 entries when no
//   entry is free; a request takes the lowest-numbered free entry;
// - geoRealloc and geoFree find a block by its address; unknown or null
//   addresses are ignored (geoRealloc answers null);
// - a failed geoRealloc leaves the old block alive and recorded.
// Blocks of up to 4 KiB are cut from slabs of one address range reserved
// with the table (no malloc per block, and memory fresh from the system is
// not cleared again); larger ones come from the movable-memory layer.
// Lookups by address go straight to the slab or through a hash of the
// large blocks, and the first free entry comes from a bit set, so large
// drawings with many live blocks stay fast.
//
// Not thread-safe: the kernel serves one operation at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Creates the table with 100 free entries (a second call while a table
// exists changes nothing).
void geoMemInit();

// Releases the table and every block still recorded in it; afterwards the
// entry count is 0 and every request answers null.
void geoMemCleanUp();

// A zero-filled block of at least `bytes` bytes (a request of 0 bytes gets
// a 1-byte block, so that every block has its own address), or null when
// there is no table or memory runs out.
void* geoAlloc(size_t bytes);

// geoAlloc without the zero-filling: the block's bytes are unspecified.
void* geoAllocUnzeroed(size_t bytes);

// Resizes the block at `address` to `bytes` bytes; new bytes read 0. Answers
// the new address, or null when the address is unknown or memory runs out
// (the old block then stays recorded under its old address).
void* geoRealloc(void* address, size_t bytes);

// geoRealloc without zero-filling the bytes a grown block gains.
void* geoReallocUnzeroed(void* address, size_t bytes);

// Releases the block at `address`; unknown or null addresses are ignored.
void geoFree(void* address);

// Copies `bytes` bytes from `source` to `destination` when both are set
// (answers 1), else does nothing (answers 0). The areas may overlap.
int geoCopyBytes(void* destination, size_t bytes, const void* source);

// Typed helpers: an array of `count` elements, null for a negative count or
// a byte size that does not fit (the caller reports GEO_NO_MEMORY or
// GEO_BAD_ARG as it sees fit).
template <class T>
bool geoArrayBytes(int64_t count, size_t& bytes)
{
    if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
        return false;
    bytes = static_cast<size_t>(count) * sizeof(T);
    return true;
}

template <class T>
T* geoAllocArray(int64_t count)
{
    size_t bytes = 0;
    return geoArrayBytes<T>(count, bytes) ? static_cast<T*>(geoAlloc(bytes)) : nullptr;
}

template <class T>
T* geoReallocArray(T* address, int64_t count)
{
    size_t bytes = 0;
    return geoArrayBytes<T>(count, bytes) ? static_cast<T*>(geoRealloc(address, bytes)) : nullptr;
}

// The same without zero-filling, for arrays the caller fills before reading.
template <class T>
T* geoAllocArrayUnzeroed(int64_t count)
{
    size_t bytes = 0;
    return geoArrayBytes<T>(count, bytes) ? static_cast<T*>(geoAllocUnzeroed(bytes)) : nullptr;
}

template <class T>
T* geoReallocArrayUnzeroed(T* address, int64_t count)
{
    size_t bytes = 0;
    return geoArrayBytes<T>(count, bytes) ? static_cast<T*>(geoReallocUnzeroed(address, bytes)) : nullptr;
}

// Frees the block and sets the caller's pointer to null.
template <class T>
void geoFreeAndNull(T*& address)
{
    geoFree(address);
    address = nullptr;
}

// For tests of the failure paths: the next `requests` calls of geoAlloc and
// geoRealloc are served, every later one answers null as if memory had run
// out; a negative count lifts the limit again.
void geoMemFailAfter(int64_t requests);

// Inspection, for diagnostics and tests.
int32_t geoMemEntryCount();          // entries in the table (0 when there is none)
int32_t geoMemBlocksInUse();         // entries holding a block
int32_t geoMemEntryOf(const void* address); // entry index of a live block, -1 when unknown
size_t geoMemBlockSize(const void* address); // size of a live block, 0 when unknown
